// The scripted window system of the headless host.
#include "host/headless.h"

NxHeadlessGame::NxHeadlessGame(NxVideoMode desktop) : NxDesktopGame(desktop) {}

void NxHeadlessGame::Start() {
    SetDeviceWindow(kFirstWidth, kFirstHeight, kFirstFlags);
    StartGame();
}

void NxHeadlessGame::RunLoops(int loops) {
    for (int i = 0; i < loops && !closed; ++i) RunLoop();
}

void NxHeadlessGame::SleepMillis(int ms) {
    sleeps.push_back(ms);
    clock += ms / 1000.0;
}

void NxHeadlessGame::ProcessEvents(bool wait) {
    // A blocking wait returns once something arrives; with nothing scripted, it returns at once.
    if (wait) ++waits;
    while (!events.empty()) {
        auto event = std::move(events.front());
        events.pop_front();
        event();
    }
}

void NxHeadlessGame::OpenWindow(int width, int height, int flags, int x, int y) {
    windows.push_back({width, height, flags, x, y});
    held.clear();
}

void NxHeadlessGame::PlugJoystick(int id, int axisCount, int buttonCount) {
    joysticks[id] = {true, std::vector<float>(axisCount), std::vector<unsigned char>(buttonCount)};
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
