// The scripted window system of the headless host. Its rendered mode (hidden windows, read-back) is in
// headlessrender.cpp, or headlessnull.cpp in programs built without a window system.
#include "host/headless.h"

#include <stb/stb_image_write.h>

// The default mode is scripted: no window system is touched.
NxHeadlessGame::NxHeadlessGame(NxVideoMode desktop) : NxHeadlessGame(kScripted, desktop) {}

NxHeadlessGame::NxHeadlessGame(Mode mode, NxVideoMode desktop) : NxDesktopGame(desktop), mode(mode) {}

NxHeadlessGame::~NxHeadlessGame() { DestroyWindow(); }

void NxHeadlessGame::Start() {
    // The same first window as Run opens, through SetDeviceWindow, so it is recorded in windows.
    SetDeviceWindow(kFirstWidth, kFirstHeight, kFirstFlags);
    StartGame();
}

void NxHeadlessGame::RunLoops(int loops) {
    // Stops early once a scripted close has set closed.
    for (int i = 0; i < loops && !closed; ++i) RunLoop();
}

void NxHeadlessGame::SleepMillis(int ms) {
    sleeps.push_back(ms);
    // The clock moves by exactly the sleep asked for: a 16 ms sleep adds 0.016 s.
    clock += ms / 1000.0;
}

void NxHeadlessGame::ProcessEvents(bool wait) {
    // A blocking wait returns once something arrives; with nothing scripted, it returns at once.
    if (wait) ++waits;
    while (!events.empty()) {
        auto event = std::move(events.front());
        // Popped before it runs, so an event that queues another has it delivered in this same
        // pass.
        events.pop_front();
        event();
    }
}

void NxHeadlessGame::OpenWindow(int width, int height, int flags, int x, int y) {
    windows.push_back({width, height, flags, x, y});
    // A fresh window starts with no keys held, as a real one does.
    held.clear();
    if (mode == kRendered) OpenRenderedWindow(width, height, flags);
}

NxFrame NxHeadlessGame::Screenshot() {
    RenderGame();
    return ReadFrame();
}

bool NxFrame::SavePng(const std::string& path) const {
    std::vector<unsigned char> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Alpha is dropped: 0xFF102030 becomes the bytes 0x10, 0x20, 0x30.
        rgb[3 * i] = pixels[i] >> 16 & 0xFF;
        rgb[3 * i + 1] = pixels[i] >> 8 & 0xFF;
        rgb[3 * i + 2] = pixels[i] & 0xFF;
    }
    // An empty frame returns false without writing a file.
    return width > 0 && height > 0 &&
           stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

void NxHeadlessGame::PlugJoystick(int id, int axisCount, int buttonCount) {
    // Plugging again resets axes and buttons to zero and forgets any gamepad state.
    joysticks[id] = {true, std::vector<float>(axisCount), std::vector<unsigned char>(buttonCount),
                     std::nullopt};
    Queue([this] { OnJoystickConnection(); });
}

void NxHeadlessGame::UnplugJoystick(int id) {
    // The axis and button values are kept; only presence is cleared.
    joysticks[id].present = false;
    Queue([this] { OnJoystickConnection(); });
}

bool NxHeadlessGame::ReadGamepad(int id, NxGamepadState* state) {
    // Reports a gamepad only when SetGamepad was called after the last plug.
    if (!JoystickPresent(id) || !joysticks[id].gamepad) return false;
    *state = *joysticks[id].gamepad;
    return true;
}

bool NxHeadlessGame::ReadJoystick(int id, const float** axes, int* axisCount, const unsigned char** buttons,
                                  int* buttonCount) {
    if (!JoystickPresent(id)) return false;
    Joystick& j = joysticks[id];
    *axes = j.axes.data();
    *axisCount = static_cast<int>(j.axes.size());
    *buttons = j.buttons.data();
    *buttonCount = static_cast<int>(j.buttons.size());
    return true;
}
