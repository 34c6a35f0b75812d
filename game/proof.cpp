// Run proofs as text: the header, the state a run inherits (captured from and put back into the game's
// globals) and the event lines shared with session recordings. Every number is range-checked on reading,
// so that nothing a hostile proof says can index outside the game's arrays or overflow its arithmetic.
#include "game/proof.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "game/layout.h"
#include "okra/okra.h"

namespace proof {

namespace {

using replay::Event;

constexpr int kKeptRecord = 510;   // the first monster record the run's reset keeps
constexpr int kLastRecord = 1000;  // the last one a run can use (MaxSpawn's ceiling)
constexpr int kBulletRecords = layout::kBullets;
constexpr int kBlocks = 5;  // control blocks: the keyboard and four joysticks
constexpr int kAnalogX = 21, kAnalogY = 22;
constexpr int kLatches = 50, kJoySlots = 10;
constexpr int kFirstMenuSlot = 40, kLastMenuSlot = 49;
constexpr int kKeyF4 = 115;  // ends the program: no finished run presses it
constexpr float kMaxField = 1e6f, kMaxShotPosition = 1e5f, kMaxShotSpeed = 1e3f;
constexpr int kMaxPad = 100000000;
constexpr unsigned kProofKinds = 1u << Event::kView | 1u << Event::kKey | 1u << Event::kChar |
                                 1u << Event::kMouse | 1u << Event::kTouch | 1u << Event::kJoy |
                                 1u << Event::kSeed;

// The settings a run reads, with the ranges of their option rows.
struct Setting {
    int slot, low, high;
};
constexpr Setting kSettings[] = {{0, 0, 10},  {1, 0, 10}, {11, 0, 1}, {12, 0, 1},
                                 {21, 0, 10}, {22, 0, 1}, {23, 0, 1}};

const Setting* FindSetting(int slot) {
    for (const Setting& s : kSettings) {
        if (s.slot == slot) return &s;
    }
    return nullptr;
}

float& Analog(int block, int offset) { return okra::OKRA_Control.At(block * okra::kCtlBlock + offset); }

std::string Number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Reads one state line into `p`; false with the reason. `seen` holds the keys read already.
bool ParseLine(std::string_view line, Proof* p, std::set<std::string>* seen, std::string* why) {
    Fields w(line);
    std::string_view word;
    w.Word(&word);
    std::string key(word);
    Inherited& s = p->state;
    auto once = [&](const std::string& id) {
        if (seen->insert(id).second) return true;
        *why = "a second \"" + id + "\" line";
        return false;
    };
    auto bad = [&](const std::string& rule) {
        *why = "\"" + std::string(line) + "\": " + rule;
        return false;
    };
    if (key == "spawn") {
        if (!once(key)) return false;
        return (w.Int(&s.maxSpawn, 0, kLastRecord) && w.AtEnd()) ||
               bad("0.." + std::to_string(kLastRecord) + " slots");
    }
    if (key == "bullet") {
        Bullet b;
        bool ok = w.Int(&b.record, 0, kBulletRecords - 1) && w.Float(&b.v[0], 1, 2) &&
                  w.Float(&b.v[1], -kMaxShotPosition, kMaxShotPosition) &&
                  w.Float(&b.v[2], -kMaxShotPosition, kMaxShotPosition) &&
                  w.Float(&b.v[3], -kMaxShotSpeed, kMaxShotSpeed) &&
                  w.Float(&b.v[4], -kMaxShotSpeed, kMaxShotSpeed) && w.Float(&b.v[5], 0, 4) && w.AtEnd();
        if (!ok)
            return bad(
                "a record 0..10, state 1 or 2, a position within 100000, a speed within 1000, a facing 0..4");
        if (!once("bullet " + std::to_string(b.record))) return false;
        s.bullets.push_back(b);
        return true;
    }
    if (key == "monster") {
        Monster m;
        bool ok = w.Int(&m.record, kKeptRecord, kLastRecord) && w.Float(&m.v[layout::kKind], 0, 9);
        for (int f = 1; f < 10 && ok; ++f) ok = w.Float(&m.v[f], -kMaxField, kMaxField);
        ok = ok && w.AtEnd();
        if (ok) {
            // Every cell it marks or walks from must be inside the world: living monsters stand on inner
            // cells, with a step of less than one cell in progress.
            const float* v = m.v;
            float low = v[layout::kKind] > 0 ? 2 : 0,
                  high = v[layout::kKind] > 0 ? layout::kLast - 1 : layout::kWorld - 1;
            float step = v[layout::kKind] > 0 ? 0.999f : 1;
            for (int axis = 0; axis < 2 && ok; ++axis) {
                float at = v[layout::kObjX + axis], by = v[layout::kObjStepX + axis];
                ok = at >= low && at <= high && by >= -step && by <= step && at + by >= 0 &&
                     at + by <= layout::kWorld - 1;
            }
        }
        if (!ok)
            return bad("a record 510..1000, a kind 0..9, a cell inside the world, fields within a million");
        if (!once("monster " + std::to_string(m.record))) return false;
        s.monsters.push_back(m);
        return true;
    }
    if (key == "setting") {
        int slot = -1, value = 0;
        bool ok = w.Int(&slot, 0, okra::kSetLength - 1);
        const Setting* setting = ok ? FindSetting(slot) : nullptr;
        if (!setting || !w.Int(&value, setting->low, setting->high) || !w.AtEnd()) {
            return bad("slots 0, 1 and 21 hold 0..10, slots 11, 12, 22 and 23 hold 0 or 1");
        }
        if (!once("setting " + std::to_string(slot))) return false;
        s.settings.push_back({slot, value});
        return true;
    }
    if (key == "menu") {
        int slot = 0, value = 0;
        if (!w.Int(&slot, kFirstMenuSlot, kLastMenuSlot) || !w.Int(&value, -1000000, 1000000) || !w.AtEnd()) {
            return bad("a slot 40..49 and a value within a million");
        }
        if (!once("menu " + std::to_string(slot))) return false;
        s.menu.push_back({slot, value});
        return true;
    }
    if (key == "kdis" || key == "mdis") {
        if (!once(key)) return false;
        std::vector<int>& latches = key == "kdis" ? s.kdis : s.mdis;
        latches.assign(kLatches, 0);
        for (int& v : latches) {
            if (!w.Int(&v, -2, 1)) return bad("50 latches, each -2..1");
        }
        return w.AtEnd() || bad("50 latches, each -2..1");
    }
    if (key == "analog") {
        int block = 0;
        float x = 0, y = 0;
        if (!w.Int(&block, 0, kBlocks - 1) || !w.Float(&x, -1, 1) || !w.Float(&y, -1, 1) || !w.AtEnd()) {
            return bad("a block 0..4 and two values -1..1");
        }
        if (!once("analog " + std::to_string(block))) return false;
        s.analog[block][0] = x, s.analog[block][1] = y;
        return true;
    }
    if (key == "pad") {
        if (!once(key)) return false;
        bool ok = w.Int(&s.padCX, -kMaxPad, kMaxPad) && w.Int(&s.padCY, -kMaxPad, kMaxPad) &&
                  w.Float(&s.padX, -1, 1) && w.Float(&s.padY, -1, 1) && w.Int(&s.wx, -kMaxPad, kMaxPad) &&
                  w.Int(&s.wy, -kMaxPad, kMaxPad) && w.Int(&s.sx, -kMaxPad, kMaxPad) &&
                  w.Int(&s.sy, -kMaxPad, kMaxPad) && w.AtEnd();
        return ok || bad("points within 100000000 and a deflection -1..1 on each axis");
    }
    if (key == "joyoff") {
        int unit = 0;
        if (!w.Int(&unit, 0, kJoySlots - 1) || !w.AtEnd()) return bad("a joystick 0..9");
        if (!once("joyoff " + std::to_string(unit))) return false;
        s.joyOff.push_back(unit);
        return true;
    }
    *why = "cannot read \"" + std::string(line) + "\"";
    return false;
}

}  // namespace

std::string Build() { return CC_GAME_BUILD; }

Inherited Inherited::Capture(const MyGame& game) {
    Inherited s;
    s.maxSpawn = game.MaxSpawn;
    for (int r = 0; r < kBulletRecords; ++r) {
        Bullet b{r, {}};
        for (int f = 0; f < 6; ++f) b.v[f] = game.bul.At(r * layout::kBulletSize + f);
        if (b.v[layout::kShotState] != 0) s.bullets.push_back(b);
    }
    for (int r = kKeptRecord; r <= kLastRecord; ++r) {
        Monster m{r, {}};
        for (int f = 0; f < 10; ++f) m.v[f] = okra::obj.At(r * layout::kObjSize + f);
        if (std::any_of(std::begin(m.v), std::end(m.v), [](float v) { return v != 0; }))
            s.monsters.push_back(m);
    }
    for (const Setting& setting : kSettings) {
        int v = okra::OKRA_Set.At(setting.slot);
        if (v != 0) s.settings.push_back({setting.slot, v});
    }
    for (int slot = kFirstMenuSlot; slot <= kLastMenuSlot; ++slot) {
        if (int v = okra::OKRA_MenuPos.At(slot)) s.menu.push_back({slot, v});
    }
    s.kdis.assign(okra::kdis.begin(), okra::kdis.end());
    s.mdis.assign(okra::mdis.begin(), okra::mdis.end());
    if (std::all_of(s.kdis.begin(), s.kdis.end(), [](int v) { return v == 0; })) s.kdis.clear();
    if (std::all_of(s.mdis.begin(), s.mdis.end(), [](int v) { return v == 0; })) s.mdis.clear();
    for (int b = 0; b < kBlocks; ++b)
        s.analog[b][0] = Analog(b, kAnalogX), s.analog[b][1] = Analog(b, kAnalogY);
    s.padCX = okra::mPadcx, s.padCY = okra::mPadcy, s.padX = okra::mPadx, s.padY = okra::mPady;
    s.wx = okra::mwx, s.wy = okra::mwy, s.sx = okra::msx, s.sy = okra::msy;
    for (int u = 0; u < kJoySlots; ++u) {
        if (okra::Joy_Disable.At(u) != 0) s.joyOff.push_back(u);
    }
    return s;
}

void Inherited::ApplyTo(MyGame* game) const {
    game->MaxSpawn = maxSpawn;
    for (int f = 0; f < kBulletRecords * layout::kBulletSize; ++f) game->bul.At(f) = 0;
    for (const Bullet& b : bullets) {
        for (int f = 0; f < 6; ++f) game->bul.At(b.record * layout::kBulletSize + f) = b.v[f];
    }
    for (int f = kKeptRecord * layout::kObjSize; f < (kLastRecord + 1) * layout::kObjSize; ++f)
        okra::obj.At(f) = 0;
    for (const Monster& m : monsters) {
        for (int f = 0; f < 10; ++f) okra::obj.At(m.record * layout::kObjSize + f) = m.v[f];
    }
    for (const Setting& setting : kSettings) okra::OKRA_Set.At(setting.slot) = 0;
    for (auto [slot, v] : settings) okra::OKRA_Set.At(slot) = v;
    okra::OKRA_DebugMode = okra::OKRA_Set.At(okra::kSetDebug);
    okra::OKRA_ScreenshotMode = okra::OKRA_Set.At(okra::kSetScreenshot);
    for (int slot = kFirstMenuSlot; slot <= kLastMenuSlot; ++slot) okra::OKRA_MenuPos.At(slot) = 0;
    for (auto [slot, v] : menu) okra::OKRA_MenuPos.At(slot) = v;
    for (int i = 0; i < kLatches; ++i) {
        okra::kdis.At(i) = kdis.empty() ? 0 : kdis[i];
        okra::mdis.At(i) = mdis.empty() ? 0 : mdis[i];
    }
    for (int b = 0; b < kBlocks; ++b) Analog(b, kAnalogX) = analog[b][0], Analog(b, kAnalogY) = analog[b][1];
    okra::mPadcx = padCX, okra::mPadcy = padCY, okra::mPadx = padX, okra::mPady = padY;
    okra::mwx = wx, okra::mwy = wy, okra::msx = sx, okra::msy = sy;
    for (int u = 0; u < kJoySlots; ++u) okra::Joy_Disable.At(u) = 0;
    for (int u : joyOff) okra::Joy_Disable.At(u) = 1;
}

bool Parse(std::string_view text, Proof* p, std::string* error) {
    *p = Proof();
    size_t at = 0;
    int lineNumber = 0;
    if (!ReadHeader(text, p, &at, &lineNumber, error)) return false;
    if (p->game != kGameNumber) {
        *error = "a proof of game " + std::to_string(p->game) + ", not " + std::to_string(kGameNumber);
        return false;
    }
    std::string_view line;
    std::set<std::string> seen;
    int lastUpdate = 0;
    while (NextLine(text, &at, &line)) {
        ++lineNumber;
        std::string why;
        bool ok;
        if (line.size() > kMaxLineBytes) {
            why = "longer than " + std::to_string(kMaxLineBytes) + " bytes";
            ok = false;
        } else if (line.empty()) {
            why = "an empty line";
            ok = false;
        } else if (line[0] >= '0' && line[0] <= '9') {
            Event e;
            if ((ok = replay::ParseEvent(line, p->updates, kProofKinds, &e, &why))) {
                if (e.update < lastUpdate) {
                    why =
                        "update " + std::to_string(e.update) + " after update " + std::to_string(lastUpdate);
                    ok = false;
                } else if (e.kind == Event::kKey && e.a == kKeyF4 && e.c > 0) {
                    why = "F4 ends the program, so no finished run presses it";
                    ok = false;
                } else {
                    lastUpdate = e.update;
                    p->events.push_back(e);
                }
            }
        } else if (!p->events.empty()) {
            why = "\"" + std::string(line.substr(0, 40)) + "\" after the updates' lines";
            ok = false;
        } else {
            ok = ParseLine(line, p, &seen, &why);
        }
        if (!ok) {
            *error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        }
    }
    if (p->events.empty() || p->events.front().update != 0 ||
        std::none_of(p->events.begin(), p->events.end(),
                     [](const Event& e) { return e.update == 0 && e.kind == Event::kView; })) {
        *error = "no view for update 0";
        return false;
    }
    return true;
}

std::string Write(const Proof& p) {
    std::string out;
    auto line = [&](const std::string& text) { out += text, out += '\n'; };
    const Inherited& s = p.state;
    line(std::string(kVersionWord) + " " + std::to_string(kVersion));
    line("game " + std::to_string(p.game));
    line("build " + p.build);
    line("player " + p.userId + " " + p.name);
    line("difficulty " + std::to_string(p.difficulty));
    line("claim " + std::to_string(p.score) + " " + std::to_string(p.awards));
    line("updates " + std::to_string(p.updates));
    line("spawn " + std::to_string(s.maxSpawn));
    for (const Bullet& b : s.bullets) {
        std::string text = "bullet " + std::to_string(b.record);
        for (float v : b.v) text += " " + Number(v);
        line(text);
    }
    for (const Monster& m : s.monsters) {
        std::string text = "monster " + std::to_string(m.record);
        for (float v : m.v) text += " " + Number(v);
        line(text);
    }
    for (auto [slot, v] : s.settings) line("setting " + std::to_string(slot) + " " + std::to_string(v));
    for (auto [slot, v] : s.menu) line("menu " + std::to_string(slot) + " " + std::to_string(v));
    for (const auto& [key, latches] : {std::pair{"kdis", &s.kdis}, std::pair{"mdis", &s.mdis}}) {
        if (latches->empty()) continue;
        std::string text = key;
        for (int v : *latches) text += " " + std::to_string(v);
        line(text);
    }
    for (int b = 0; b < kBlocks; ++b) {
        if (s.analog[b][0] != 0 || s.analog[b][1] != 0) {
            line("analog " + std::to_string(b) + " " + Number(s.analog[b][0]) + " " + Number(s.analog[b][1]));
        }
    }
    line("pad " + std::to_string(s.padCX) + " " + std::to_string(s.padCY) + " " + Number(s.padX) + " " +
         Number(s.padY) + " " + std::to_string(s.wx) + " " + std::to_string(s.wy) + " " +
         std::to_string(s.sx) + " " + std::to_string(s.sy));
    for (int u : s.joyOff) line("joyoff " + std::to_string(u));
    for (const Event& e : p.events) line(replay::FormatEvent(e));
    return out;
}

}  // namespace proof
