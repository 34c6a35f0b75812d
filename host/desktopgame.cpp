// The desktop host's loop, focus rules, window events, joystick table and window re-creation.
// Everything runs on the main thread; event handlers run inside UpdateEvents.
#include "host/desktopgame.h"

#include <cstdint>
#include <cstdlib>

#include "host/joystick.h"
#include "host/keys.h"

int glfwGraphicsSeq;

namespace {

// The host whose window is written when the process exits (the game ends through exit, from inside
// its own update or the close box's event).
NxDesktopGame* keeper = nullptr;

// Registered with std::atexit by RememberWindow, it writes the settings of whichever host is the
// keeper at exit time; once that host is destroyed the keeper is null and nothing is written.
void KeepWindowAtExit() {
    if (keeper) keeper->KeepWindow();
}

}  // namespace

NxDesktopGame::NxDesktopGame(NxVideoMode desktop) : desktopVideoMode(desktop) {}

// The keeper is cleared only when it is this host, so the exit handler never calls into a
// destroyed host while another host remains the keeper.
NxDesktopGame::~NxDesktopGame() {
    if (keeper == this) keeper = nullptr;
}

// A centred first window (from SetFirstWindow, or full screen chosen by RememberWindow) goes
// through SetDeviceWindow, which centres it on the desktop; a remembered window opens at its kept
// position.
void NxDesktopGame::Run() {
    if (firstCentred) {
        SetDeviceWindow(firstWindow.width, firstWindow.height, firstFlags);
    } else {
        OpenDeviceWindow(firstWindow.width, firstWindow.height, firstFlags, firstWindow.x, firstWindow.y);
    }
    StartGame();
    while (!WindowShouldClose()) RunLoop();
}

// Render and swap come first, then the wait until the scheduled update, then events. With an
// update rate of 0 there is one update per loop, paced by the swap. Otherwise updates catch up:
// with a 60 rate, nextUpdateTime 10.000 and the clock at 10.040, three updates run as the time
// steps to 10.0167, 10.0333 and 10.05, which is past the clock, if kMaxCatchUp allows three.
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

// Suspension needs the window to have had focus once, so a freshly opened window that has not been
// focused yet keeps running. Clearing nextUpdateTime on either change restarts the schedule, so
// the time spent suspended is not caught up afterwards.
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

// The wait is truncated to whole milliseconds; anything under one millisecond is skipped.
void NxDesktopGame::Sleep(double seconds) {
    int ms = static_cast<int>(seconds * 1000.0);
    if (ms > 0) SleepMillis(ms);
}

// A rate of 0 keeps the old interval, which RunLoop then ignores. Clearing nextUpdateTime also
// stops a catch-up loop that is running this update.
void NxDesktopGame::SetUpdateRate(int rate) {
    updateRate = rate;
    if (rate != 0) updateInterval = 1.0 / rate;
    nextUpdateTime = 0;
}

int NxDesktopGame::Millisecs() {
    // Wraps after about 24.8 days, as a 32-bit count of milliseconds does.
    return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(GetTime() * 1000.0)));
}

// The saved settings, or a default window on the first work area, are fitted into the work areas.
// Without any monitor the default size sits at the origin. The result says whether the game starts
// full screen.
bool NxDesktopGame::RememberWindow() {
    std::vector<NxRect> workAreas = MonitorWorkAreas();
    if (workAreas.empty() && desktopVideoMode.width > 0 && desktopVideoMode.height > 0) {
        workAreas.push_back({0, 0, desktopVideoMode.width, desktopVideoMode.height});
    }
    NxWindowSettings kept;
    if (!ReadWindowSettings(kWindowSettingsPath, &kept)) {
        kept = {};
        kept.window = workAreas.empty() ? NxRect{0, 0, kFirstWidth, kFirstHeight} : FirstWindow(workAreas[0]);
    }
    kept.window = FitWindow(kept.window, kept.frame, workAreas);
    // Full screen takes the desktop's size, which a host without a monitor does not know.
    kept.fullScreen = kept.fullScreen && desktopVideoMode.width > 0 && desktopVideoMode.height > 0;
    keptWindow = kept;
    if (kept.fullScreen) {
        firstWindow = {0, 0, desktopVideoMode.width, desktopVideoMode.height};
        firstFlags = NxWindowFlag::FullScreen;
    } else {
        firstWindow = kept.window;
        firstFlags = kFirstFlags;
    }
    // Full screen opens through SetDeviceWindow, which centres a desktop-sized window at 0,0.
    firstCentred = kept.fullScreen;
    rememberWindow = true;
    // The exit handler is added only while no host is the keeper; it reads the keeper when it
    // runs, so the latest host is the one written.
    if (!keeper) std::atexit(KeepWindowAtExit);
    keeper = this;
    return kept.fullScreen;
}

// A size outside 1..kMaxWindowSide on either side is ignored, keeping the earlier first window.
void NxDesktopGame::SetFirstWindow(int width, int height, int flags) {
    if (width < 1 || width > kMaxWindowSide || height < 1 || height > kMaxWindowSide) return;
    firstWindow = {0, 0, width, height};
    firstFlags = flags;
    firstCentred = true;
}

// Nothing is written unless RememberWindow has run.
void NxDesktopGame::KeepWindow() {
    if (rememberWindow) WriteWindowSettings(kWindowSettingsPath, keptWindow);
}

// NxPlayersWindow as both sides asks for the player's own window: its kept place and size when
// known, otherwise the default size centred. Any other size is centred: 800x600 on a 1920x1080
// desktop opens at 560,240.
void NxDesktopGame::SetDeviceWindow(int width, int height, int flags) {
    bool playersWindow =
        !(flags & NxWindowFlag::FullScreen) && width == NxPlayersWindow && height == NxPlayersWindow;
    if (playersWindow && keptWindow.window.width > 0) {
        const NxRect& w = keptWindow.window;
        return OpenDeviceWindow(w.width, w.height, flags, w.x, w.y);
    }
    if (playersWindow) width = kFirstWidth, height = kFirstHeight;
    OpenDeviceWindow(width, height, flags, (desktopVideoMode.width - width) / 2,
                     (desktopVideoMode.height - height) / 2);
}

// Clearing windowHadFocus stops the new window from suspending the game before it is first
// focused. The kept window changes only in windowed mode, so leaving full screen returns to the
// last windowed place, and the settings are written whenever the mode switches.
void NxDesktopGame::OpenDeviceWindow(int width, int height, int flags, int x, int y) {
    windowHadFocus = false;
    if (HasWindow()) {
        // The game sees a release for every key held across the switch.
        for (int key = 0; key <= NxLastKeyNumber; ++key) {
            int code = TransKey(key);
            if (code != 0 && KeyHeld(key)) KeyEvent(NxGameEvent::KeyUp, code);
        }
        DestroyWindow();
    }
    bool wasFullScreen = fullScreen;
    fullScreen = (flags & NxWindowFlag::FullScreen) != 0;
    OpenWindow(width, height, flags, x, y);
    windowWidth = width;
    windowHeight = height;
    keptWindow.fullScreen = fullScreen;
    if (!fullScreen) {
        keptWindow.window = {x, y, width, height};
        keptWindow.frame = WindowFrame();
    }
    if (fullScreen != wasFullScreen) KeepWindow();
}

Array<Ref<NxDisplayMode>> NxDesktopGame::GetDisplayModes() {
    std::vector<NxVideoMode> kept;
    // Only modes at 60 Hz or with an unknown (0) rate are offered.
    for (const NxVideoMode& m : PrimaryMonitorModes()) {
        if (m.refreshRate == 0 || m.refreshRate == 60) kept.push_back(m);
    }
    Array<Ref<NxDisplayMode>> modes(static_cast<int>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        modes[static_cast<int>(i)] = new NxDisplayMode(kept[i].width, kept[i].height);
    return modes;
}

NxDisplayMode* NxDesktopGame::GetDesktopMode() {
    return new NxDisplayMode(desktopVideoMode.width, desktopVideoMode.height);
}

// The interval is stored even without a window; negative values are stored but not applied.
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
    // Only buttons 0 to 2 are passed on, and only press and release.
    if (button < 0 || button > 2) return;
    if (action == NxKeyPress) {
        MouseEvent(NxGameEvent::MouseDown, button, x, y);
    } else if (action == NxKeyRelease) {
        MouseEvent(NxGameEvent::MouseUp, button, x, y);
    }
}

// Button -1 marks a move with no button.
void NxDesktopGame::OnCursor(float x, float y) { MouseEvent(NxGameEvent::MouseMove, -1, x, y); }

// The close box arrives as a press and release of NxKey::Close, so the game reads it as one key
// hit.
void NxDesktopGame::OnClose() {
    KeyEvent(NxGameEvent::KeyDown, NxKey::Close);
    KeyEvent(NxGameEvent::KeyUp, NxKey::Close);
}

void NxDesktopGame::OnSize(int width, int height) {
    // The live size follows the window even in full screen; only windowed sizes are kept.
    windowWidth = width;
    windowHeight = height;
    // A minimised window reports no pixels; the size to keep is the one it comes back to.
    if (!fullScreen && width > 0 && height > 0) {
        keptWindow.window.width = width;
        keptWindow.window.height = height;
    }
}

void NxDesktopGame::OnMove(int x, int y) {
    // Moves in full screen are ignored so the windowed position survives.
    if (fullScreen) return;
    keptWindow.window.x = x;
    keptWindow.window.y = y;
    keptWindow.frame = WindowFrame();
}

// ---- joysticks ------------------------------------------------------------------------------------

int NxDesktopGame::CountJoysticks(bool update) {
    // The count is cached until asked with `update`. Present ids from 0 to 15 are packed into
    // joystickIds, so ports are dense: ids 0 and 3 present become ports 0 and 1.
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
    // The cached count is used, so a stick connected since the last counting is not seen here.
    CountJoysticks(false);
    if (port < 0 || port >= joystickCount) return false;
    NxGamepadState gamepad;
    // The gamepad mapping is preferred; raw axes and buttons are the fallback when the device
    // gives none.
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
