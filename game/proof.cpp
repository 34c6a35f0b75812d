// Run proofs as text: the header, the state a run inherits (captured from and put back into the game's
// globals) and the event lines shared with session recordings. Every number is range-checked on reading,
// so that nothing a hostile proof says can index outside the game's arrays or overflow its arithmetic.
#include "game/proof.h"

#include <algorithm>
#include <set>

#include "game/layout.h"
#include "okra/okra.h"

namespace proof {

namespace {

using inputlines::Event;
using inputlines::FormatFloat;

// Parse turns proof text into a Proof and Write turns one back into text, with the lines in the
// order Parse accepts: the header, then state lines, then event lines. ReadStateLine picks a
// reader from kStateKeys by each state line's first word, and each reader fills one part of the
// Proof's Inherited state. Every reader shares one `seen` set, so no key or record can appear
// twice. Capture copies the game's globals into an Inherited, keeping only entries that are not
// zero. ApplyTo first zeroes the same ranges and then writes back what is listed, so an entry left
// out comes back as zero.
constexpr int kKeptRecord = 510;   // the first monster record the run's reset keeps
constexpr int kLastRecord = 1000;  // the last one a run can use (MaxSpawn's ceiling)
constexpr int kBulletRecords = layout::kBullets;
constexpr int kFirstMenuSlot = 40, kLastMenuSlot = 49;  // the pause and options screens' positions
constexpr int kMaxMenuValue = 1000000;
constexpr float kMaxField = 1e6f, kMaxShotPosition = 1e5f, kMaxShotSpeed = 1e3f;
constexpr int kMaxPad = 100000000;
// One bit for each Event kind that a proof may contain. ParseEvent receives this mask as the set
// of kinds it allows.
constexpr unsigned kProofKinds = 1u << Event::kView | 1u << Event::kKey | 1u << Event::kChar |
                                 1u << Event::kMouse | 1u << Event::kTouch | 1u << Event::kJoy |
                                 1u << Event::kSeed;

// The settings a run reads, with the ranges of their option rows.
struct Setting {
    int slot, low, high;
};
// This table is used three times: ReadSetting takes its slots and value ranges from it, Capture
// reads only these slots, and ApplyTo clears only these slots before writing.
constexpr Setting kSettings[] = {{okra::kSetMusic, 0, 10},     {okra::kSetSfx, 0, 10},
                                 {okra::kSetInvertLeft, 0, 1}, {okra::kSetInvertRight, 0, 1},
                                 {okra::kSetOverscan, 0, 10},  {okra::kSetDebug, 0, 1},
                                 {okra::kSetScreenshot, 0, 1}};

// A linear search that returns nullptr for any slot not in kSettings, and ReadSetting refuses such
// a slot.
const Setting* FindSetting(int slot) {
    for (const Setting& s : kSettings) {
        if (s.slot == slot) return &s;
    }
    return nullptr;
}

// Returns a reference to one value in control block `block`, found at index block * kCtlBlock +
// offset, so callers can both read and assign through it.
float& Analog(int block, int offset) { return okra::OKRA_Control.At(block * okra::kCtlBlock + offset); }

// One state line as its reader sees it: the fields after the key, the state they go into, and the two
// ways a line is refused.
struct StateLine {
    std::string_view text, key;
    Fields fields;
    Inherited& state;
    std::set<std::string>& seen;  // the keys and records read already
    std::string& why;

    // False, with the reason, for a second line of `id` (a key, or a key and its record).
    bool Once(const std::string& id) {
        // The insert succeeds only for a new id. Ids such as "bullet 3" carry the record number,
        // so different records may each appear once, but the same record may not appear twice.
        if (seen.insert(id).second) return true;
        why = "a second \"" + id + "\" line";
        return false;
    }
    // False, with the line and the rule it breaks.
    bool Bad(const std::string& rule) {
        why = "\"" + std::string(text) + "\": " + rule;
        return false;
    }
};

bool ReadSpawn(StateLine& l) {
    // Once runs before the fields are read, so a second "spawn" line is refused even when it is
    // malformed.
    if (!l.Once("spawn")) return false;
    // Bad always returns false, so this expression yields true only when the value is in range and
    // nothing follows it.
    return (l.fields.Int(&l.state.maxSpawn, 0, kLastRecord) && l.fields.AtEnd()) ||
           l.Bad("0.." + std::to_string(kLastRecord) + " slots");
}

bool ReadBullet(StateLine& l) {
    Fields& f = l.fields;
    Bullet b;
    // The && chain stops at the first field that fails. A state of 0 is refused, which matches
    // Capture never listing an empty bullet.
    bool ok = f.Int(&b.record, 0, kBulletRecords - 1) && f.Float(&b.v[layout::kShotState], 1, 2) &&
              f.Float(&b.v[layout::kShotX], -kMaxShotPosition, kMaxShotPosition) &&
              f.Float(&b.v[layout::kShotY], -kMaxShotPosition, kMaxShotPosition) &&
              f.Float(&b.v[layout::kShotVX], -kMaxShotSpeed, kMaxShotSpeed) &&
              f.Float(&b.v[layout::kShotVY], -kMaxShotSpeed, kMaxShotSpeed) &&
              f.Float(&b.v[layout::kShotDir], 0, 4) && f.AtEnd();
    if (!ok)
        return l.Bad(
            "a record 0..10, state 1 or 2, a position within 100000, a speed within 1000, a facing 0..4");
    // The id needs the record number, so the duplicate check can only run after the fields have
    // been read.
    if (!l.Once("bullet " + std::to_string(b.record))) return false;
    l.state.bullets.push_back(b);
    return true;
}

// Every cell a kept monster marks or walks from must be inside the world: living monsters stand on inner
// cells, with a step of less than one cell in progress.
bool InsideTheWorld(const Monster& m) {
    const float* v = m.v;
    bool living = v[layout::kKind] > 0;
    // A living monster (kind > 0) must stand on cells 2..kLast-1 with a step of at most 0.999
    // either way. A dead record may lie anywhere in 0..kWorld-1 with a step of up to 1.
    float low = living ? 2 : 0, high = living ? layout::kLast - 1 : layout::kWorld - 1;
    float step = living ? 0.999f : 1;
    for (int axis = 0; axis < 2; ++axis) {
        float at = v[layout::kObjX + axis], by = v[layout::kObjStepX + axis];
        // The cell the step leads to must also lie in 0..kWorld-1. For example, a living monster
        // at 2 with a step of -0.5 reaches 1.5 and passes, while a dead one at 0 with a step of -1
        // reaches -1 and is refused.
        if (!(at >= low && at <= high && by >= -step && by <= step && at + by >= 0 &&
              at + by <= layout::kWorld - 1))
            return false;
    }
    return true;
}

bool ReadMonster(StateLine& l) {
    Fields& f = l.fields;
    Monster m;
    // Only records kKeptRecord..kLastRecord can be given, which is the range Capture saves and
    // ApplyTo clears.
    bool ok = f.Int(&m.record, kKeptRecord, kLastRecord) && f.Float(&m.v[layout::kKind], 0, 9);
    // The `&& ok` in the loop condition stops reading at the first field that is out of range.
    for (int field = layout::kKind + 1; field < layout::kObjSize && ok; ++field)
        ok = f.Float(&m.v[field], -kMaxField, kMaxField);
    // InsideTheWorld runs only after every field has been read and nothing follows them.
    if (!(ok && f.AtEnd() && InsideTheWorld(m)))
        return l.Bad("a record 510..1000, a kind 0..9, a cell inside the world, fields within a million");
    if (!l.Once("monster " + std::to_string(m.record))) return false;
    l.state.monsters.push_back(m);
    return true;
}

bool ReadSetting(StateLine& l) {
    int slot = -1, value = 0;
    // The slot must first lie in 0..kSetLength-1 and must then be a row of kSettings. That row's
    // low and high bound the value.
    const Setting* setting = l.fields.Int(&slot, 0, okra::kSetLength - 1) ? FindSetting(slot) : nullptr;
    if (!setting || !l.fields.Int(&value, setting->low, setting->high) || !l.fields.AtEnd())
        return l.Bad("slots 0, 1 and 21 hold 0..10, slots 11, 12, 22 and 23 hold 0 or 1");
    if (!l.Once("setting " + std::to_string(slot))) return false;
    l.state.settings.push_back({slot, value});
    return true;
}

bool ReadMenu(StateLine& l) {
    int slot = 0, value = 0;
    if (!l.fields.Int(&slot, kFirstMenuSlot, kLastMenuSlot) ||
        !l.fields.Int(&value, -kMaxMenuValue, kMaxMenuValue) || !l.fields.AtEnd())
        return l.Bad("a slot 40..49 and a value within a million");
    if (!l.Once("menu " + std::to_string(slot))) return false;
    l.state.menu.push_back({slot, value});
    return true;
}

// kdis or mdis.
bool ReadLatches(StateLine& l) {
    if (!l.Once(std::string(l.key))) return false;
    // Dispatch sends only the keys "kdis" and "mdis" here, so any key other than "kdis" means
    // mdis.
    std::vector<int>& latches = l.key == "kdis" ? l.state.kdis : l.state.mdis;
    // The vector is reset to kLatches zeros, so a line must hold exactly kLatches values: too few
    // makes Int fail, and too many makes AtEnd fail.
    latches.assign(okra::kLatches, 0);
    for (int& v : latches) {
        if (!l.fields.Int(&v, -2, 1)) return l.Bad("50 latches, each -2..1");
    }
    return l.fields.AtEnd() || l.Bad("50 latches, each -2..1");
}

bool ReadAnalog(StateLine& l) {
    int block = 0;
    float x = 0, y = 0;
    if (!l.fields.Int(&block, 0, okra::kCtlBlocks - 1) || !l.fields.Float(&x, -1, 1) ||
        !l.fields.Float(&y, -1, 1) || !l.fields.AtEnd())
        return l.Bad("a block 0..4 and two values -1..1");
    if (!l.Once("analog " + std::to_string(block))) return false;
    // The range check above keeps `block` a valid index into analog.
    l.state.analog[block][0] = x, l.state.analog[block][1] = y;
    return true;
}

bool ReadPad(StateLine& l) {
    if (!l.Once("pad")) return false;
    Fields& f = l.fields;
    Inherited& s = l.state;
    // The pad line takes all eight values in one fixed order, the same order in which Write prints
    // them.
    bool ok = f.Int(&s.padCX, -kMaxPad, kMaxPad) && f.Int(&s.padCY, -kMaxPad, kMaxPad) &&
              f.Float(&s.padX, -1, 1) && f.Float(&s.padY, -1, 1) && f.Int(&s.wx, -kMaxPad, kMaxPad) &&
              f.Int(&s.wy, -kMaxPad, kMaxPad) && f.Int(&s.sx, -kMaxPad, kMaxPad) &&
              f.Int(&s.sy, -kMaxPad, kMaxPad) && f.AtEnd();
    return ok || l.Bad("points within 100000000 and a deflection -1..1 on each axis");
}

bool ReadJoyOff(StateLine& l) {
    int unit = 0;
    if (!l.fields.Int(&unit, 0, okra::kJoySlots - 1) || !l.fields.AtEnd()) return l.Bad("a joystick 0..9");
    if (!l.Once("joyoff " + std::to_string(unit))) return false;
    l.state.joyOff.push_back(unit);
    return true;
}

// The state lines by key, each with its reader.
struct StateKey {
    std::string_view key;
    bool (*read)(StateLine& line);
};
// Each key maps to its reader. kdis and mdis share ReadLatches, which tells them apart by the key.
constexpr StateKey kStateKeys[] = {{"spawn", ReadSpawn},     {"bullet", ReadBullet}, {"monster", ReadMonster},
                                   {"setting", ReadSetting}, {"menu", ReadMenu},     {"kdis", ReadLatches},
                                   {"mdis", ReadLatches},    {"analog", ReadAnalog}, {"pad", ReadPad},
                                   {"joyoff", ReadJoyOff}};

// Reads one state line into `p`; false with the reason. `seen` holds the keys read already.
bool ReadStateLine(std::string_view text, Proof* p, std::set<std::string>* seen, std::string* why) {
    // Fields reads the whole line, and Word then takes the key off its front, so each reader
    // starts at the first value.
    StateLine line{text, {}, Fields(text), p->state, *seen, *why};
    line.fields.Word(&line.key);
    for (const StateKey& k : kStateKeys) {
        // The first matching key wins. A word that matches no key fails with the line quoted.
        if (k.key == line.key) return k.read(line);
    }
    *why = "cannot read \"" + std::string(text) + "\"";
    return false;
}

// Reads one event line into `p`: its update no earlier than the line before's, and no press of the key
// that ends the program. False with the reason.
bool ReadEventLine(std::string_view line, Proof* p, std::string* why) {
    Event e;
    if (!inputlines::ParseEvent(line, p->updates, kProofKinds, &e, why)) return false;
    // The first event is compared with update 0. Updates may repeat but may never go back.
    int lastUpdate = p->events.empty() ? 0 : p->events.back().update;
    if (e.update < lastUpdate) {
        *why = "update " + std::to_string(e.update) + " after update " + std::to_string(lastUpdate);
        return false;
    }
    // Only a press of F4 (c > 0) is refused; other F4 events pass.
    if (e.kind == Event::kKey && e.a == okra::kKeyF4 && e.c > 0) {
        *why = "F4 ends the program, so no finished run presses it";
        return false;
    }
    p->events.push_back(e);
    return true;
}

// Reads a line after the head: a state line while no event line has come, an event line otherwise.
bool ReadBodyLine(std::string_view line, Proof* p, std::set<std::string>* seen, std::string* why) {
    // The length is checked first, so no parser ever sees an overlong line.
    if (line.size() > kMaxLineBytes) {
        *why = "longer than " + std::to_string(kMaxLineBytes) + " bytes";
        return false;
    }
    if (line.empty()) {
        *why = "an empty line";
        return false;
    }
    // A leading digit marks an event line, because every state key begins with a letter.
    if (line[0] >= '0' && line[0] <= '9') return ReadEventLine(line, p, why);
    // Once any event line has been read, state lines are refused, so every state line must come
    // before the first event.
    if (!p->events.empty()) {
        *why = "\"" + std::string(line.substr(0, 40)) + "\" after the updates' lines";
        return false;
    }
    return ReadStateLine(line, p, seen, why);
}

}  // namespace

std::string Build() { return CC_GAME_BUILD; }

// Capture keeps only entries that are not zero, so that Write stays short. ApplyTo restores the
// zeros, so capturing and then applying gives back the same values.
Inherited Inherited::Capture(const MyGame& game) {
    Inherited s;
    s.maxSpawn = game.MaxSpawn;
    for (int r = 0; r < kBulletRecords; ++r) {
        Bullet b{r, {}};
        for (int f = 0; f < kShotFields; ++f) b.v[f] = game.bul.At(r * layout::kBulletSize + f);
        // Bullets in state 0 are left out, matching ReadBullet, which refuses state 0.
        if (b.v[layout::kShotState] != 0) s.bullets.push_back(b);
    }
    for (int r = kKeptRecord; r <= kLastRecord; ++r) {
        Monster m{r, {}};
        for (int f = 0; f < layout::kObjSize; ++f) m.v[f] = okra::obj.At(r * layout::kObjSize + f);
        // A monster record is kept if any of its fields is not zero, including dead records whose
        // position is still set.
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
    // A latch array that is all zeros is cleared. Write then skips it, and ApplyTo writes zeros in
    // its place.
    if (std::all_of(s.kdis.begin(), s.kdis.end(), [](int v) { return v == 0; })) s.kdis.clear();
    if (std::all_of(s.mdis.begin(), s.mdis.end(), [](int v) { return v == 0; })) s.mdis.clear();
    for (int b = 0; b < okra::kCtlBlocks; ++b)
        s.analog[b][0] = Analog(b, okra::kCtlAnalogX), s.analog[b][1] = Analog(b, okra::kCtlAnalogY);
    s.padCX = okra::mPadcx, s.padCY = okra::mPadcy, s.padX = okra::mPadx, s.padY = okra::mPady;
    s.wx = okra::mwx, s.wy = okra::mwy, s.sx = okra::msx, s.sy = okra::msy;
    for (int u = 0; u < okra::kJoySlots; ++u) {
        if (okra::Joy_Disable.At(u) != 0) s.joyOff.push_back(u);
    }
    return s;
}

void Inherited::ApplyTo(MyGame* game) const {
    game->MaxSpawn = maxSpawn;
    // Every bullet is cleared first, so a bullet the proof does not list ends up empty.
    for (int f = 0; f < kBulletRecords * layout::kBulletSize; ++f) game->bul.At(f) = 0;
    for (const Bullet& b : bullets) {
        for (int f = 0; f < kShotFields; ++f) game->bul.At(b.record * layout::kBulletSize + f) = b.v[f];
    }
    // Only records kKeptRecord..kLastRecord are cleared. Monster records below kKeptRecord keep
    // whatever the game already holds.
    for (int f = kKeptRecord * layout::kObjSize; f < (kLastRecord + 1) * layout::kObjSize; ++f)
        okra::obj.At(f) = 0;
    for (const Monster& m : monsters) {
        for (int f = 0; f < layout::kObjSize; ++f) okra::obj.At(m.record * layout::kObjSize + f) = m.v[f];
    }
    for (const Setting& setting : kSettings) okra::OKRA_Set.At(setting.slot) = 0;
    for (auto [slot, v] : settings) okra::OKRA_Set.At(slot) = v;
    // Debug and screenshot modes are set from the settings just written, so they follow the proof.
    okra::OKRA_DebugMode = okra::OKRA_Set.At(okra::kSetDebug);
    okra::OKRA_ScreenshotMode = okra::OKRA_Set.At(okra::kSetScreenshot);
    for (int slot = kFirstMenuSlot; slot <= kLastMenuSlot; ++slot) okra::OKRA_MenuPos.At(slot) = 0;
    for (auto [slot, v] : menu) okra::OKRA_MenuPos.At(slot) = v;
    for (int i = 0; i < okra::kLatches; ++i) {
        // An empty vector means all zeros. A vector that is not empty comes from ReadLatches or
        // Capture and is indexed up to kLatches.
        okra::kdis.At(i) = kdis.empty() ? 0 : kdis[i];
        okra::mdis.At(i) = mdis.empty() ? 0 : mdis[i];
    }
    for (int b = 0; b < okra::kCtlBlocks; ++b)
        Analog(b, okra::kCtlAnalogX) = analog[b][0], Analog(b, okra::kCtlAnalogY) = analog[b][1];
    okra::mPadcx = padCX, okra::mPadcy = padCY, okra::mPadx = padX, okra::mPady = padY;
    okra::mwx = wx, okra::mwy = wy, okra::msx = sx, okra::msy = sy;
    for (int u = 0; u < okra::kJoySlots; ++u) okra::Joy_Disable.At(u) = 0;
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
    // lineNumber continues from the count ReadHeader reached, so each error names the line's place
    // in the whole text.
    while (NextLine(text, &at, &line)) {
        ++lineNumber;
        std::string why;
        if (!ReadBodyLine(line, p, &seen, &why)) {
            *error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        }
    }
    // A proof must have events, its first event must be at update 0, and among the update-0 events
    // there must be a view.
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
    // The spawn and pad lines are always written. Other state lines appear only for the entries
    // Capture kept.
    line("spawn " + std::to_string(s.maxSpawn));
    for (const Bullet& b : s.bullets) {
        std::string text = "bullet " + std::to_string(b.record);
        for (float v : b.v) text += " " + FormatFloat(v);
        line(text);
    }
    for (const Monster& m : s.monsters) {
        std::string text = "monster " + std::to_string(m.record);
        for (float v : m.v) text += " " + FormatFloat(v);
        line(text);
    }
    for (auto [slot, v] : s.settings) line("setting " + std::to_string(slot) + " " + std::to_string(v));
    for (auto [slot, v] : s.menu) line("menu " + std::to_string(slot) + " " + std::to_string(v));
    // Each pair holds a key and a pointer to its vector, and a vector that is empty produces no
    // line.
    for (const auto& [key, latches] : {std::pair{"kdis", &s.kdis}, std::pair{"mdis", &s.mdis}}) {
        if (latches->empty()) continue;
        std::string text = key;
        for (int v : *latches) text += " " + std::to_string(v);
        line(text);
    }
    for (int b = 0; b < okra::kCtlBlocks; ++b) {
        // A block whose two analog values are both zero gets no line.
        if (s.analog[b][0] != 0 || s.analog[b][1] != 0) {
            line("analog " + std::to_string(b) + " " + FormatFloat(s.analog[b][0]) + " " +
                 FormatFloat(s.analog[b][1]));
        }
    }
    line("pad " + std::to_string(s.padCX) + " " + std::to_string(s.padCY) + " " + FormatFloat(s.padX) + " " +
         FormatFloat(s.padY) + " " + std::to_string(s.wx) + " " + std::to_string(s.wy) + " " +
         std::to_string(s.sx) + " " + std::to_string(s.sy));
    for (int u : s.joyOff) line("joyoff " + std::to_string(u));
    // The events come last, because Parse refuses any state line that follows an event line.
    for (const Event& e : p.events) line(inputlines::FormatEvent(e));
    return out;
}

}  // namespace proof
