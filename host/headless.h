// NxHeadlessGame: the desktop host without a real window system, for the run verifier, tests and tools.
// Time stands still until its user moves it (or the loop sleeps, which moves it by the sleep); window
// events, focus and joysticks are scripted. The loop, dispatch, focus rules and event translation are
// the real ones.
// Library headlesshost; a program links it through one of its halves, headlessrender (both modes) or
// headlessnull (the scripted mode only, no window system library).
//
//     NxHeadlessGame host;
//     host.SetDelegate(myDelegate);
//     host.Start();                              // the first window, then StartGame
//     host.PressKey(GLFW_KEY_A);                 // delivered at the next loop's event processing
//     host.RunLoops(3);
//
// With NxHeadlessGame::kRendered the host also draws for real: every window it opens is a hidden GLFW
// window with its own OpenGL context (Mesa under Xvfb in the test run), while time and input stay
// scripted, so N updates of a whole App give the same pixels on every run. Frames are never presented:
// the last one rendered stays in the back buffer for reading.
//
//     NxHeadlessGame host(NxHeadlessGame::kRendered);   // needs a display; aborts with a message without
//     new MyApp;                                        // an App registers its delegate with the host
//     host.Start();
//     host.RunLoops(10);                                // 10 renders, 10 updates
//     NxFrame frame = host.Screenshot();                // renders the state now and reads it back
//     EXPECT_EQ(frame.At(5, 5), 0xFF000000u);           // 0xAARRGGBB
//     frame.SavePng("after-10.png");                    // to look at by eye
//
// Programs linked with headlessnull (the run verifier, and those that only script) have the scripted
// mode only: a rendered host there stops the program at its first window.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/desktopgame.h"
#include "host/keys.h"

struct GLFWwindow;

// A frame read back from the window: 0xAARRGGBB words, top row first.
struct NxFrame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels.at(static_cast<size_t>(y) * width + x); }
    // Writes an RGB PNG of the frame; false if the file cannot be written.
    bool SavePng(const std::string& path) const;
};

class NxHeadlessGame : public NxDesktopGame {
public:
    enum Mode { kScripted, kRendered };
    static constexpr NxVideoMode kDesktop = {1920, 1080, 8, 8, 8, 60};

    explicit NxHeadlessGame(NxVideoMode desktop = kDesktop);
    explicit NxHeadlessGame(Mode mode, NxVideoMode desktop = kDesktop);
    ~NxHeadlessGame() override;

    // Opens the first window (640 by 480, resizable, decorated, focused) and starts the game, as Run does.
    void Start();
    void RunLoops(int loops);

    // The clock. Like a real one it is past zero when the loop starts: a schedule time of 0 means none.
    double GetTime() override { return clock; }
    void Advance(double seconds) { clock += seconds; }
    double clock = 1.0;
    std::vector<int> sleeps;  // every sleep the loop asked for, in milliseconds

    // Scripted window events, delivered in order at the next event processing. Keys are window-system
    // key numbers; mouse buttons 0..2 (others are ignored by the host, as on a real window).
    void PressKey(int key) {
        Queue([=, this] { held.insert(key), OnKey(key, NxKeyPress); });
    }
    void RepeatKey(int key) {
        Queue([=, this] { OnKey(key, NxKeyRepeat); });
    }
    void ReleaseKey(int key) {
        Queue([=, this] { held.erase(key), OnKey(key, NxKeyRelease); });
    }
    void TypeChar(int codepoint) {
        Queue([=, this] { OnChar(codepoint); });
    }
    void MoveMouse(float x, float y) {
        Queue([=, this] { mouseX = x, mouseY = y, OnCursor(x, y); });
    }
    void PressMouse(int button) {
        Queue([=, this] { OnMouseButton(button, NxKeyPress, mouseX, mouseY); });
    }
    void ReleaseMouse(int button) {
        Queue([=, this] { OnMouseButton(button, NxKeyRelease, mouseX, mouseY); });
    }
    void ClickClose() {
        Queue([=, this] { OnClose(); });
    }
    void Resize(int width, int height) {
        Queue([=, this] { ResizeWindow(width, height), OnSize(width, height); });
    }
    void SetFocus(bool focus) {
        Queue([=, this] { focused = focus; });
    }
    void Queue(std::function<void()> event) { events.push_back(std::move(event)); }

    // Scripted joysticks, by window-system joystick number (0..15). Plugging and unplugging take effect
    // at once; the connection notice arrives with the next event processing, as the window system's does.
    void PlugJoystick(int id, int axisCount, int buttonCount);
    void UnplugJoystick(int id);
    // Makes the device one the window system knows as a gamepad, reporting this standard state.
    void SetGamepad(int id, const NxGamepadState& state) { joysticks[id].gamepad = state; }
    void SetAxis(int id, int axis, float value) { joysticks[id].axes.at(axis) = value; }
    void SetButton(int id, int button, bool pressed) { joysticks[id].buttons.at(button) = pressed; }

    // Rendered mode only (empty frames otherwise). ReadFrame reads what the loop rendered last;
    // Screenshot renders the game's state now (RenderGame) and reads that.
    NxFrame ReadFrame();
    NxFrame Screenshot();

    std::vector<NxVideoMode> monitorModes;  // what the primary monitor offers

    // What the host did to its window.
    struct Window {
        int width, height, flags, x, y;
    };
    std::vector<Window> windows;  // every window opened, in order
    int swaps = 0;
    int waits = 0;  // event processing that blocked (while suspended)
    bool focused = true;
    bool closed = false;  // ends Run

protected:
    void SleepMillis(int ms) override;
    void ProcessEvents(bool wait) override;
    bool WindowFocused() override { return focused; }
    bool WindowShouldClose() override { return closed; }
    void SwapBuffers() override { ++swaps; }
    bool HasWindow() override { return !windows.empty(); }
    bool KeyHeld(int key) override { return held.count(key) > 0; }
    void DestroyWindow() override;
    void OpenWindow(int width, int height, int flags, int x, int y) override;
    void ApplySwapInterval(int) override {}
    std::vector<NxVideoMode> PrimaryMonitorModes() override { return monitorModes; }
    bool JoystickPresent(int id) override { return id >= 0 && id < 16 && joysticks[id].present; }
    bool ReadJoystick(int id, const float** axes, int* axisCount, const unsigned char** buttons,
                      int* buttonCount) override;
    bool ReadGamepad(int id, NxGamepadState* state) override;

private:
    struct Joystick {
        bool present = false;
        std::vector<float> axes;
        std::vector<unsigned char> buttons;
        std::optional<NxGamepadState> gamepad;
    };
    void ResizeWindow(int width, int height);
    // The rendered mode's hidden window and context, current; aborts with a message where none can be had.
    void OpenRenderedWindow(int width, int height, int flags);

    Mode mode;
    GLFWwindow* window = nullptr;  // rendered mode: the hidden window of the current context
    Joystick joysticks[16];
    std::deque<std::function<void()>> events;
    std::set<int> held;
    float mouseX = 0, mouseY = 0;
};
