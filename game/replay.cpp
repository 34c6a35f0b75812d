// Recording writes, before each update, only what differs from the update before; playing keeps the
// accumulated state and puts all of it in the input device, so live input cannot disturb a replay.
// Event lines are shared with run proofs, which use the same grammar and range checks.
#include "game/replay.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <fstream>

#include "game/proofplay.h"
#include "lumen/app.h"
#include "okra/okra.h"

namespace replay {

namespace {

using lumen::input::InputDevice;

constexpr const char* kHeader = "cratecrawl-replay 1";
constexpr int kSticks = 2, kAxes = 3;
constexpr int kJoyValues = InputDevice::kJoysticks * kSticks * kAxes;
constexpr int kMaxWindow = 16384;              // a window side in pixels
constexpr int kMinView = 16, kMaxView = 4096;  // a side of the virtual screen
constexpr float kMaxScale = 4096;
constexpr float kMaxPosition = 1e6f;  // pointer and finger positions in window pixels
constexpr int kMaxHits = 255;
constexpr int kMaxChar = 0x10FFFF;
constexpr unsigned kRecordingKinds = 1u << Event::kSize | 1u << Event::kKey | 1u << Event::kChar |
                                     1u << Event::kMouse | 1u << Event::kTouch | 1u << Event::kJoy |
                                     1u << Event::kSeed;

Session* current = nullptr;         // the session whose clock seeds the framework draws
ReplayGame* provingGame = nullptr;  // the game that sees every clock seed
int (*baseClockSeed)() = lumen::app::Millisecs;

int SessionClockSeed() { return current->ClockSeed(lumen::app::Millisecs()); }
int GameClockSeed() { return provingGame->ClockSeed(baseClockSeed()); }

// The fields of one line, read left to right.
class Fields {
public:
    explicit Fields(std::string_view line) : rest(line) {}

    bool Word(std::string_view* word) {
        Skip();
        size_t end = rest.find_first_of(" \t");
        if (end == std::string_view::npos) end = rest.size();
        *word = rest.substr(0, end);
        rest.remove_prefix(end);
        return !word->empty();
    }
    bool Int(int* value) {
        std::string_view w;
        if (!Word(&w)) return false;
        auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), *value);
        return ec == std::errc() && end == w.data() + w.size();
    }
    // A finite float.
    bool Float(float* value) {
        std::string_view w;
        if (!Word(&w)) return false;
        auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), *value);
        return ec == std::errc() && end == w.data() + w.size() && std::isfinite(*value);
    }
    bool AtEnd() {
        Skip();
        return rest.empty();
    }

private:
    void Skip() {
        size_t n = rest.find_first_not_of(" \t");
        rest.remove_prefix(n == std::string_view::npos ? rest.size() : n);
    }
    std::string_view rest;
};

bool In(int v, int low, int high) { return v >= low && v <= high; }
bool In(float v, float low, float high) { return v >= low && v <= high; }

}  // namespace

InputState::InputState()
    : down(InputDevice::kKeys),
      hits(InputDevice::kKeys),
      touchX(InputDevice::kTouches),
      touchY(InputDevice::kTouches),
      joy(kJoyValues) {}

InputState InputState::Capture(InputDevice* device) {
    InputState s;
    for (int k = 0; k < InputDevice::kKeys; ++k) {
        s.down[k] = device->_keyDown[k];
        s.hits[k] = device->_keyHit[k];
    }
    for (int i = device->_charGet; i < device->_charPut; ++i) s.chars.push_back(device->_charQueue[i]);
    s.mouseX = device->_mouseX;
    s.mouseY = device->_mouseY;
    for (int t = 0; t < InputDevice::kTouches; ++t) {
        s.touchX[t] = device->_touchX[t];
        s.touchY[t] = device->_touchY[t];
    }
    for (int u = 0; u < InputDevice::kJoysticks; ++u) {
        lumen::input::JoyState* j = device->_joyStates[u];
        for (int stick = 0; stick < kSticks; ++stick) {
            float* v = &s.joy[(u * kSticks + stick) * kAxes];
            v[0] = j->joyx[stick], v[1] = j->joyy[stick], v[2] = j->joyz[stick];
        }
    }
    return s;
}

void InputState::ApplyTo(InputDevice* device) const {
    // What the host delivered this update is replaced whole: hits through the queue that clears them.
    device->EndUpdate();
    for (int k = 0; k < InputDevice::kKeys; ++k) {
        device->_keyDown[k] = down[k];
        if (hits[k] > 0 && device->_keyHitPut < device->_keyHitQueue.Length()) {
            device->_keyHit[k] = hits[k];
            device->_keyHitQueue[device->_keyHitPut++] = k;
        }
    }
    for (int c : chars) {
        if (device->_charPut < device->_charQueue.Length()) device->_charQueue[device->_charPut++] = c;
    }
    device->_mouseX = mouseX;
    device->_mouseY = mouseY;
    for (int t = 0; t < InputDevice::kTouches; ++t) {
        device->_touchX[t] = touchX[t];
        device->_touchY[t] = touchY[t];
    }
    for (int u = 0; u < InputDevice::kJoysticks; ++u) {
        lumen::input::JoyState* j = device->_joyStates[u];
        for (int stick = 0; stick < kSticks; ++stick) {
            const float* v = &joy[(u * kSticks + stick) * kAxes];
            j->joyx[stick] = v[0], j->joyy[stick] = v[1], j->joyz[stick] = v[2];
        }
    }
}

bool ParseEvent(std::string_view line, int updateLimit, unsigned allowed, Event* e, std::string* error) {
    Fields f(line);
    std::string_view what;
    *e = Event();
    auto fail = [&](const std::string& why) {
        *error = why;
        return false;
    };
    if (!f.Int(&e->update) || !f.Word(&what)) return fail("cannot read \"" + std::string(line) + "\"");
    // Each kind's fields in order: 'i' fills a, b, c, 'f' fills x, y, z.
    struct Name {
        const char* word;
        Event::Kind kind;
        const char* fields;
    };
    static constexpr Name kNames[] = {{"size", Event::kSize, "ii"},   {"view", Event::kView, "iif"},
                                      {"key", Event::kKey, "iii"},    {"char", Event::kChar, "i"},
                                      {"mouse", Event::kMouse, "ff"}, {"touch", Event::kTouch, "iff"},
                                      {"joy", Event::kJoy, "iifff"},  {"seed", Event::kSeed, "i"}};
    const Name* name =
        std::find_if(std::begin(kNames), std::end(kNames), [&](const Name& n) { return what == n.word; });
    bool read = name != std::end(kNames) && (allowed & 1u << name->kind);
    if (read) {
        e->kind = name->kind;
        int* ints[] = {&e->a, &e->b, &e->c};
        float* floats[] = {&e->x, &e->y, &e->z};
        int i = 0, x = 0;
        for (const char* t = name->fields; *t && read; ++t)
            read = *t == 'i' ? f.Int(ints[i++]) : f.Float(floats[x++]);
    }
    if (!read || !f.AtEnd() || e->update < 0) return fail("cannot read \"" + std::string(line) + "\"");
    std::string quoted = "\"" + std::string(line) + "\": ";
    if (e->update >= updateLimit) {
        return fail(quoted + "the update must be 0.." + std::to_string(updateLimit - 1));
    }
    switch (e->kind) {
        case Event::kSize:
            if (!In(e->a, 1, kMaxWindow) || !In(e->b, 1, kMaxWindow)) {
                return fail(quoted + "a window side must be 1.." + std::to_string(kMaxWindow) + " pixels");
            }
            break;
        case Event::kView:
            if (!In(e->a, kMinView, kMaxView) || !In(e->b, kMinView, kMaxView) ||
                !(e->x > 0 && e->x <= kMaxScale)) {
                return fail(quoted + "the view must be " + std::to_string(kMinView) + ".." +
                            std::to_string(kMaxView) + " on each side with a scale above 0 and at most " +
                            std::to_string(int(kMaxScale)));
            }
            break;
        case Event::kKey:
            if (!In(e->a, 0, InputDevice::kKeys - 1) || !In(e->b, 0, 1) || !In(e->c, 0, kMaxHits)) {
                return fail(quoted + "a key must be 0.." + std::to_string(InputDevice::kKeys - 1) +
                            ", held 0 or 1, hit 0.." + std::to_string(kMaxHits) + " times");
            }
            break;
        case Event::kChar:
            if (!In(e->a, 1, kMaxChar)) return fail(quoted + "a character must be 1..1114111");
            break;
        case Event::kMouse:
            if (!In(e->x, -kMaxPosition, kMaxPosition) || !In(e->y, -kMaxPosition, kMaxPosition)) {
                return fail(quoted + "a position must be within a million pixels");
            }
            break;
        case Event::kTouch:
            if (!In(e->a, 0, InputDevice::kTouches - 1) || !In(e->x, -kMaxPosition, kMaxPosition) ||
                !In(e->y, -kMaxPosition, kMaxPosition)) {
                return fail(quoted + "a finger must be 0.." + std::to_string(InputDevice::kTouches - 1) +
                            " within a million pixels");
            }
            break;
        case Event::kJoy:
            if (!In(e->a, 0, InputDevice::kJoysticks - 1) || !In(e->b, 0, kSticks - 1) ||
                !In(e->x, -1.0f, 1.0f) || !In(e->y, -1.0f, 1.0f) || !In(e->z, -1.0f, 1.0f)) {
                return fail(quoted + "a joystick must be 0.." + std::to_string(InputDevice::kJoysticks - 1) +
                            ", its stick 0 or 1, its axes -1..1");
            }
            break;
        case Event::kSeed:
            break;
    }
    return true;
}

std::string FormatEvent(const Event& e) {
    char text[160];
    switch (e.kind) {
        case Event::kSize:
            std::snprintf(text, sizeof text, "%d size %d %d", e.update, e.a, e.b);
            break;
        case Event::kView:
            std::snprintf(text, sizeof text, "%d view %d %d %.9g", e.update, e.a, e.b, e.x);
            break;
        case Event::kKey:
            std::snprintf(text, sizeof text, "%d key %d %d %d", e.update, e.a, e.b, e.c);
            break;
        case Event::kChar:
            std::snprintf(text, sizeof text, "%d char %d", e.update, e.a);
            break;
        case Event::kMouse:
            std::snprintf(text, sizeof text, "%d mouse %.9g %.9g", e.update, e.x, e.y);
            break;
        case Event::kTouch:
            std::snprintf(text, sizeof text, "%d touch %d %.9g %.9g", e.update, e.a, e.x, e.y);
            break;
        case Event::kJoy:
            std::snprintf(text, sizeof text, "%d joy %d %d %.9g %.9g %.9g", e.update, e.a, e.b, e.x, e.y,
                          e.z);
            break;
        case Event::kSeed:
            std::snprintf(text, sizeof text, "%d seed %d", e.update, e.a);
            break;
    }
    return text;
}

void AppendChanges(const InputState& before, const InputState& now, int update, std::vector<Event>* out) {
    auto add = [&](Event::Kind kind, int a, int b, int c, float x, float y, float z) {
        out->push_back({update, kind, a, b, c, x, y, z});
    };
    for (int k = 0; k < InputDevice::kKeys; ++k) {
        if (now.down[k] != before.down[k] || now.hits[k] != before.hits[k]) {
            add(Event::kKey, k, now.down[k] ? 1 : 0, now.hits[k], 0, 0, 0);
        }
    }
    for (int c : now.chars) add(Event::kChar, c, 0, 0, 0, 0, 0);
    if (now.mouseX != before.mouseX || now.mouseY != before.mouseY) {
        add(Event::kMouse, 0, 0, 0, now.mouseX, now.mouseY, 0);
    }
    for (int t = 0; t < InputDevice::kTouches; ++t) {
        if (now.touchX[t] != before.touchX[t] || now.touchY[t] != before.touchY[t]) {
            add(Event::kTouch, t, 0, 0, now.touchX[t], now.touchY[t], 0);
        }
    }
    for (int v = 0; v < kJoyValues; v += kAxes) {
        const float* n = &now.joy[v];
        const float* b = &before.joy[v];
        if (n[0] != b[0] || n[1] != b[1] || n[2] != b[2]) {
            add(Event::kJoy, v / (kSticks * kAxes), v / kAxes % kSticks, 0, n[0], n[1], n[2]);
        }
    }
}

void ApplyEvent(const Event& e, InputState* s) {
    switch (e.kind) {
        case Event::kKey:
            s->down[e.a] = e.b != 0, s->hits[e.a] = e.c;
            break;
        case Event::kChar:
            s->chars.push_back(e.a);
            break;
        case Event::kMouse:
            s->mouseX = e.x, s->mouseY = e.y;
            break;
        case Event::kTouch:
            s->touchX[e.a] = e.x, s->touchY[e.a] = e.y;
            break;
        case Event::kJoy: {
            float* v = &s->joy[(e.a * kSticks + e.b) * kAxes];
            v[0] = e.x, v[1] = e.y, v[2] = e.z;
            break;
        }
        default:
            break;
    }
}

bool NextLine(std::string_view text, size_t* at, std::string_view* line) {
    if (*at >= text.size()) return false;
    size_t end = text.find('\n', *at);
    if (end == std::string_view::npos) end = text.size();
    *line = text.substr(*at, end - *at);
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    *at = end + 1;
    return true;
}

bool ReadBounded(const std::string& path, size_t limit, const char* what, std::string* text,
                 std::string* error) {
    // Only a regular file: a FIFO or a device would block or never end.
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = std::string("cannot read the ") + what + " " + path + " (not a regular file)";
        return false;
    }
    if (static_cast<unsigned long long>(info.st_size) > limit) {
        *error = std::string("the ") + what + " " + path + " is larger than " + std::to_string(limit >> 20) +
                 " MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = std::string("cannot read the ") + what + " " + path;
        return false;
    }
    text->assign(static_cast<size_t>(info.st_size), '\0');
    in.read(text->data(), static_cast<std::streamsize>(text->size()));
    text->resize(static_cast<size_t>(in.gcount()));
    // A file that grew since stat is read no further than its size then: one more byte tells.
    if (in.peek() != std::char_traits<char>::eof()) {
        *error = std::string("the ") + what + " " + path + " changed while it was read";
        return false;
    }
    return true;
}

Session::~Session() {
    if (out) std::fclose(out);
    if (current == this) {
        current = nullptr;
        okra::ClockSeed = lumen::app::Millisecs;
    }
}

bool Session::Record(const std::string& path, std::string* error) {
    out = std::fopen(path.c_str(), "w");
    if (!out) {
        *error = "cannot write the recording " + path;
        return false;
    }
    std::fprintf(out, "%s\n", kHeader);
    current = this;
    okra::ClockSeed = SessionClockSeed;
    return true;
}

bool Session::Play(const std::string& path, std::string* error) {
    std::string text;
    return ReadBounded(path, kMaxRecordingBytes, "recording", &text, error) && Parse(text, error);
}

bool Session::Parse(const std::string& text, std::string* error) {
    if (text.size() > kMaxRecordingBytes) {
        *error = "the recording is larger than " + std::to_string(kMaxRecordingBytes >> 20) + " MiB";
        return false;
    }
    size_t at = 0;
    std::string_view line;
    if (!NextLine(text, &at, &line) || line != kHeader) {
        *error = "line 1: not a recording (expected \"" + std::string(kHeader) + "\")";
        return false;
    }
    std::vector<Event> read, readSeeds;
    int number = 1;
    while (NextLine(text, &at, &line)) {
        ++number;
        std::string why;
        Event e;
        if (line.size() > kMaxLineBytes) {
            why = "longer than " + std::to_string(kMaxLineBytes) + " bytes";
        } else if (line.empty() || line[0] == '#') {
            continue;
        } else if (ParseEvent(line, kMaxRecordingUpdates, kRecordingKinds, &e, &why)) {
            (e.kind == Event::kSeed ? readSeeds : read).push_back(e);
            if (e.update > lastUpdate) lastUpdate = e.update;
            if (e.kind == Event::kSize && width == 0) width = e.a, height = e.b;
            continue;
        }
        *error = "line " + std::to_string(number) + ": " + why;
        lastUpdate = -1, width = height = 0;
        return false;
    }
    // Scripts may list their updates out of order; within an update the lines keep theirs.
    auto byUpdate = [](const Event& l, const Event& r) { return l.update < r.update; };
    std::stable_sort(read.begin(), read.end(), byUpdate);
    std::stable_sort(readSeeds.begin(), readSeeds.end(), byUpdate);
    events = std::move(read);
    seeds = std::move(readSeeds);
    playing = true;
    current = this;
    okra::ClockSeed = SessionClockSeed;
    return true;
}

void Session::Write(const Event& event) { std::fprintf(out, "%s\n", FormatEvent(event).c_str()); }

void Session::BeforeUpdate(InputDevice* device, int deviceWidth, int deviceHeight) {
    if (out) {
        InputState now = InputState::Capture(device);
        if (deviceWidth != width || deviceHeight != height) {
            width = deviceWidth, height = deviceHeight;
            Write({update, Event::kSize, width, height});
        }
        std::vector<Event> changes;
        AppendChanges(last, now, update, &changes);
        for (const Event& e : changes) Write(e);
        std::fflush(out);
        last = std::move(now);
        return;
    }
    if (!playing || Finished()) return;  // after the recording the player has the controls
    last.chars.clear();
    for (; nextEvent < events.size() && events[nextEvent].update <= update; ++nextEvent) {
        const Event& e = events[nextEvent];
        if (e.kind == Event::kSize) {
            width = e.a, height = e.b;
        } else {
            ApplyEvent(e, &last);
        }
    }
    last.ApplyTo(device);
}

int Session::ClockSeed(int clock) {
    if (out) {
        Write({update, Event::kSeed, clock});
        return clock;
    }
    if (!playing) return clock;
    while (nextSeed < seeds.size() && seeds[nextSeed].update < update) ++nextSeed;
    if (nextSeed < seeds.size() && seeds[nextSeed].update == update) return seeds[nextSeed++].a;
    return clock;
}

ReplayGame::ReplayGame(Session* session, proof::Recorder* recorder, proof::Player* player)
    : session(session), recorder(recorder), player(player) {
    if (okra::ClockSeed != GameClockSeed) baseClockSeed = okra::ClockSeed;
    okra::ClockSeed = GameClockSeed;
    provingGame = this;
}

int ReplayGame::ClockSeed(int seed) {
    if (player) seed = player->ClockSeed(seed);
    if (recorder) recorder->ClockSeed(seed);
    return seed;
}

void ReplayGame::OnUpdate() {
    DBG_FRAME("ReplayGame.OnUpdate", this);
    session->BeforeUpdate(lumen::input::device, lumen::app::DeviceWidth(), lumen::app::DeviceHeight());
    if (session->Playing() && session->Width() > 0 &&
        (session->Width() != lumen::app::DeviceWidth() || session->Height() != lumen::app::DeviceHeight())) {
        lumen::app::SetDeviceWindow(session->Width(), session->Height(), 6);
    }
    if (player) player->BeforeUpdate(this, lumen::input::device);
    if (recorder && !(player && player->Active())) recorder->BeforeUpdate(this, lumen::input::device);
    MyGame::OnUpdate();
    if (player) player->AfterUpdate(this);
    if (recorder) recorder->AfterUpdate(this);
    session->AfterUpdate();
}

}  // namespace replay
