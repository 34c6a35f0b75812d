// Recording writes, before each update, only what differs from the update before; playing keeps the
// accumulated state and puts all of it in the input device, so live input cannot disturb a replay.
#include "game/replay.h"

#include <cstdarg>
#include <fstream>
#include <sstream>

#include "lumen/app.h"
#include "okra/okra.h"

namespace replay {

namespace {

using lumen::input::InputDevice;

constexpr const char* kHeader = "cratecrawl-replay 1";
constexpr int kSticks = 2, kAxes = 3;
constexpr int kJoyValues = InputDevice::kJoysticks * kSticks * kAxes;

Session* current = nullptr;  // the session whose clock seeds the framework draws

int SessionClockSeed() { return current->ClockSeed(lumen::app::Millisecs()); }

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
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read the recording " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str(), error);
}

bool Session::Parse(const std::string& text, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 1;
    if (!std::getline(in, line) || line != kHeader) {
        *error = "line 1: not a recording (expected \"" + std::string(kHeader) + "\")";
        return false;
    }
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int at = -1;
        std::string what;
        fields >> at >> what;
        bool ok = fields && at >= 0 && (what == "key" || what == "char" || what == "mouse" || what == "touch" ||
                                         what == "joy" || what == "size" || what == "seed");
        if (what == "seed") {
            int seed = 0;
            ok = ok && static_cast<bool>(fields >> seed);
            if (ok) seeds[at].push_back(seed);
        } else if (ok) {
            lines[at].push_back(line);
        }
        if (!ok) {
            *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
        if (at > lastUpdate) lastUpdate = at;
        if (what == "size" && width == 0) fields >> width >> height;
    }
    playing = true;
    current = this;
    okra::ClockSeed = SessionClockSeed;
    return true;
}

void Session::Write(const char* format, ...) {
    std::fprintf(out, "%d ", update);
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fputc('\n', out);
}

void Session::BeforeUpdate(InputDevice* device, int deviceWidth, int deviceHeight) {
    if (out) {
        InputState now = InputState::Capture(device);
        if (deviceWidth != width || deviceHeight != height) {
            width = deviceWidth, height = deviceHeight;
            Write("size %d %d", width, height);
        }
        for (int k = 0; k < InputDevice::kKeys; ++k) {
            if (now.down[k] != last.down[k] || now.hits[k] != last.hits[k]) {
                Write("key %d %d %d", k, now.down[k] ? 1 : 0, now.hits[k]);
            }
        }
        for (int c : now.chars) Write("char %d", c);
        if (now.mouseX != last.mouseX || now.mouseY != last.mouseY) Write("mouse %.9g %.9g", now.mouseX, now.mouseY);
        for (int t = 0; t < InputDevice::kTouches; ++t) {
            if (now.touchX[t] != last.touchX[t] || now.touchY[t] != last.touchY[t]) {
                Write("touch %d %.9g %.9g", t, now.touchX[t], now.touchY[t]);
            }
        }
        for (int v = 0; v < kJoyValues; v += kAxes) {
            if (now.joy[v] != last.joy[v] || now.joy[v + 1] != last.joy[v + 1] || now.joy[v + 2] != last.joy[v + 2]) {
                Write("joy %d %d %.9g %.9g %.9g", v / (kSticks * kAxes), v / kAxes % kSticks, now.joy[v],
                      now.joy[v + 1], now.joy[v + 2]);
            }
        }
        std::fflush(out);
        last = std::move(now);
        return;
    }
    if (!playing || Finished()) return;  // after the recording the player has the controls
    last.chars.clear();
    auto found = lines.find(update);
    if (found != lines.end()) {
        for (const std::string& line : found->second) {
            std::istringstream fields(line);
            int at;
            std::string what;
            fields >> at >> what;
            if (what == "key") {
                int k = -1, down = 0, hits = 0;
                fields >> k >> down >> hits;
                if (k >= 0 && k < InputDevice::kKeys) last.down[k] = down != 0, last.hits[k] = hits;
            } else if (what == "char") {
                int c = 0;
                fields >> c;
                last.chars.push_back(c);
            } else if (what == "mouse") {
                fields >> last.mouseX >> last.mouseY;
            } else if (what == "touch") {
                int t = -1;
                float x = 0, y = 0;
                fields >> t >> x >> y;
                if (t >= 0 && t < InputDevice::kTouches) last.touchX[t] = x, last.touchY[t] = y;
            } else if (what == "joy") {
                int unit = -1, stick = -1;
                float x = 0, y = 0, z = 0;
                fields >> unit >> stick >> x >> y >> z;
                if (unit >= 0 && unit < InputDevice::kJoysticks && stick >= 0 && stick < kSticks) {
                    float* v = &last.joy[(unit * kSticks + stick) * kAxes];
                    v[0] = x, v[1] = y, v[2] = z;
                }
            } else if (what == "size") {
                fields >> width >> height;
            }
        }
    }
    last.ApplyTo(device);
}

int Session::ClockSeed(int clock) {
    if (out) {
        Write("seed %d", clock);
        return clock;
    }
    auto found = seeds.find(update);
    if (!playing || found == seeds.end()) return clock;
    size_t& used = seedsUsed[update];
    return used < found->second.size() ? found->second[used++] : clock;
}

void ReplayGame::OnUpdate() {
    DBG_FRAME("ReplayGame.OnUpdate", this);
    session->BeforeUpdate(lumen::input::device, lumen::app::DeviceWidth(), lumen::app::DeviceHeight());
    if (session->Playing() && session->Width() > 0 &&
        (session->Width() != lumen::app::DeviceWidth() || session->Height() != lumen::app::DeviceHeight())) {
        lumen::app::SetDeviceWindow(session->Width(), session->Height(), 6);
    }
    MyGame::OnUpdate();
    session->AfterUpdate();
}

}  // namespace replay
