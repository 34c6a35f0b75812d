// The desktop host's loop, focus rules, window events, joystick table and window re-creation.
// Everything runs on the main thread; event handlers run inside UpdateEvents.
#include "host/desktopgame.h"

#include <cstdint>

#include "host/joystick.h"
#include "host/keys.h"

int glfwGraphicsSeq;

NxDesktopGame::NxDesktopGame(NxVideoMode desktop) : desktopVideoMode(desktop) {}

void NxDesktopGame::Run() {
    SetDeviceWindow(kFirstWidth, kFirstHeight, kFirstFlags);
    StartGame();
    while (!WindowShouldClose()) RunLoop();
}

void NxDesktopGame::RunLoop() {
    RenderGame();
    SwapBuffers();
    if (nextUpdateTime != 0) {
        double wait = nextUpdateTime - GetTime();
        if (wait > 0) Sleep(wait);
    }
    UpdateEvents();
    if (suspended) return;
    if (updateRate == 0) {
        UpdateGame();
        return;
    }
    if (nextUpdateTime == 0) nextUpdateTime = GetTime();
    for (int i = 0; i < kMaxCatchUp; ++i) {
        UpdateGame();
        if (nextUpdateTime == 0) return;  // the update changed the rate, or focus reset the schedule
        nextUpdateTime += updateInterval;
        if (nextUpdateTime > GetTime()) return;
    }
    nextUpdateTime = 0;  // still behind after the most we catch up: drop the backlog
}

void NxDesktopGame::UpdateEvents() {
    ProcessEvents(suspended);
    if (WindowFocused()) {
        windowHadFocus = true;
        if (suspended) {
            ResumeGame();
            nextUpdateTime = 0;
        }
    } else if (windowHadFocus && !suspended) {
        SuspendGame();
        nextUpdateTime = 0;
    }
}

void NxDesktopGame::Sleep(double seconds) {
    int ms = static_cast<int>(seconds * 1000.0);
    if (ms > 0) SleepMillis(ms);
}

void NxDesktopGame::SetUpdateRate(int rate) {
    updateRate = rate;
    if (rate != 0) updateInterval = 1.0 / rate;
    nextUpdateTime = 0;
}

int NxDesktopGame::Millisecs() {
    // Wraps after about 24.8 days, as a 32-bit count of milliseconds does.
    return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(GetTime() * 1000.0)));
}

void NxDesktopGame::SetDeviceWindow(int width, int height, int flags) {
    windowHadFocus = false;
    if (HasWindow()) {
        // The game sees a release for every key held across the switch.
        for (int key = 0; key <= NxLastKeyNumber; ++key) {
            int code = TransKey(key);
            if (code != 0 && KeyHeld(key)) KeyEvent(NxGameEvent::KeyUp, code);
        }
        DestroyWindow();
    }
    int x = (desktopVideoMode.width - width) / 2;
    int y = (desktopVideoMode.height - height) / 2;
    OpenWindow(width, height, flags, x, y);
    windowWidth = width;
    windowHeight = height;
}

Array<Ref<NxDisplayMode>> NxDesktopGame::GetDisplayModes() {
    std::vector<NxVideoMode> kept;
    for (const NxVideoMode& m : PrimaryMonitorModes()) {
        if (m.refreshRate == 0 || m.refreshRate == 60) kept.push_back(m);
    }
    Array<Ref<NxDisplayMode>> modes(static_cast<int>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i) modes[static_cast<int>(i)] = new NxDisplayMode(kept[i].width, kept[i].height);
    return modes;
}

NxDisplayMode* NxDesktopGame::GetDesktopMode() {
    return new NxDisplayMode(desktopVideoMode.width, desktopVideoMode.height);
}

void NxDesktopGame::SetSwapInterval(int interval) {
    swapInterval = interval;
    if (interval >= 0 && HasWindow()) ApplySwapInterval(interval);
}

// ---- window events ----------------------------------------------------------------------------------

void NxDesktopGame::OnKey(int key, int action) {
    int code = TransKey(key);
    if (code == 0) return;
    if (action == NxKeyRelease) {
        KeyEvent(NxGameEvent::KeyUp, code);
    } else if (action == NxKeyPress || action == NxKeyRepeat) {
        KeyEvent(NxGameEvent::KeyDown, code);
        if (int ch = KeyToChar(code)) KeyEvent(NxGameEvent::KeyChar, ch);
    }
}

void NxDesktopGame::OnChar(int codepoint) { KeyEvent(NxGameEvent::KeyChar, codepoint); }

void NxDesktopGame::OnMouseButton(int button, int action, float x, float y) {
    if (button < 0 || button > 2) return;
    if (action == NxKeyPress) {
        MouseEvent(NxGameEvent::MouseDown, button, x, y);
    } else if (action == NxKeyRelease) {
        MouseEvent(NxGameEvent::MouseUp, button, x, y);
    }
}

void NxDesktopGame::OnCursor(float x, float y) { MouseEvent(NxGameEvent::MouseMove, -1, x, y); }

void NxDesktopGame::OnClose() {
    KeyEvent(NxGameEvent::KeyDown, NxKey::Close);
    KeyEvent(NxGameEvent::KeyUp, NxKey::Close);
}

void NxDesktopGame::OnSize(int width, int height) {
    windowWidth = width;
    windowHeight = height;
}

// ---- joysticks ------------------------------------------------------------------------------------

int NxDesktopGame::CountJoysticks(bool update) {
    if (!update && joysticksCounted) return joystickCount;
    joysticksCounted = true;
    joystickCount = 0;
    constexpr int kJoystickNumbers = 16;
    for (int id = 0; id < kJoystickNumbers && joystickCount < NxMaxJoysticks; ++id) {
        if (JoystickPresent(id)) joystickIds[joystickCount++] = id;
    }
    return joystickCount;
}

bool NxDesktopGame::PollJoystick(int port, Array<float> joyx, Array<float> joyy, Array<float> joyz,
                                 Array<bool> buttons) {
    CountJoysticks(false);
    if (port < 0 || port >= joystickCount) return false;
    NxGamepadState gamepad;
    if (ReadGamepad(joystickIds[port], &gamepad)) {
        MapGamepad(gamepad, joyx, joyy, joyz, buttons);
        return true;
    }
    const float* axes = nullptr;
    const unsigned char* pressed = nullptr;
    int axisCount = 0, buttonCount = 0;
    if (!ReadJoystick(joystickIds[port], &axes, &axisCount, &pressed, &buttonCount)) return false;
    MapJoystick(axes, axisCount, pressed, buttonCount, joyx, joyy, joyz, buttons);
    return true;
}
