// NxDesktopGame: everything the desktop host does above the window system: the fixed-rate loop, focus
// and suspension, the translation of window events into host events, window re-creation bookkeeping,
// the joystick table, data paths and the image and sound loads. NxGlfwGame supplies the window-system
// primitives with GLFW; NxHeadlessGame supplies them with a scripted clock and scripted events.
#pragma once

#include <cstdint>
#include <vector>

#include "host/joystick.h"
#include "host/nxgame.h"
#include "host/windowsettings.h"

// Incremented each time a window, and with it a rendering context, is created; textures made for an
// older value are stale. Stays 0 on a host without contexts (the headless one, unless it renders), so
// nothing makes textures.
extern int glfwGraphicsSeq;

// Window flags of SetDeviceWindow; bits combine.
namespace NxWindowFlag {
constexpr int FullScreen = 1;
constexpr int Resizable = 2;
constexpr int Decorated = 4;
constexpr int Floating = 8;
constexpr int DepthBuffer = 16;
constexpr int SingleBuffered = 32;
constexpr int SecondMonitor = 64;
}  // namespace NxWindowFlag

// Both sides of a SetDeviceWindow that is not full screen: the window the player had before full screen,
// at its place (the first window's 640 by 480, centred, when there was none).
constexpr int NxPlayersWindow = 0;

struct NxVideoMode {
    int width = 0, height = 0, redBits = 0, greenBits = 0, blueBits = 0, refreshRate = 0;
};

// A decoder of one sound-file format: samples in one malloc'd block, or none.
using NxAudioLoader = unsigned char* (*)(std::FILE* file, int* length, int* channels, int* format,
                                         int* hertz);
struct NxAudioLoaders {
    NxAudioLoader wav = nullptr;
    NxAudioLoader ogg = nullptr;
};
extern NxAudioLoaders nxAudioLoaders;  // installed by the sound device's layer

class NxDesktopGame : public NxGame {
public:
    // The first window of Run: 640 by 480, resizable and decorated.
    static constexpr int kFirstWidth = 640, kFirstHeight = 480, kFirstFlags = 6;
    static constexpr int kMaxCatchUp = 4;  // updates per loop at most
    // The most pixels a loaded image may have (64 MiB as RGBA), far above any picture of the game.
    static constexpr int64_t kMaxImagePixels = 4096 * 4096;

    explicit NxDesktopGame(NxVideoMode desktop);
    ~NxDesktopGame() override;

    // Opens the first window, starts the game, and loops until the window system says to close.
    void Run();
    // Makes the windows the player's, kept in kWindowSettingsPath (relative to the working directory
    // now): Run opens the window they left, fitted to the monitors present, or for a new player the
    // largest multiple of 640 by 480 that fits the primary monitor's work area. The window is kept
    // again at each switch to or from full screen and when the process exits. True when the first
    // window is full screen. Called before Run; a program that never calls it writes no window (but
    // still returns from full screen to the window it had, see NxPlayersWindow).
    bool RememberWindow();
    // The first window of Run, centred as SetDeviceWindow centres: for a program that must start in a
    // window of its own choosing (a replay in the size it was recorded in). Sides outside 1..16384 are
    // ignored.
    void SetFirstWindow(int width, int height, int flags);
    // Writes the kept window now, when the windows are the player's.
    void KeepWindow();
    // One pass of the loop: render, present, sleep until the next update, events, updates.
    void RunLoop();
    void UpdateEvents();
    void Sleep(double seconds);  // whole milliseconds, truncated
    virtual double GetTime() = 0;

    void SetUpdateRate(int rate) override;
    int Millisecs() override;
    int GetDeviceWidth() override { return windowWidth; }
    int GetDeviceHeight() override { return windowHeight; }
    void SetDeviceWindow(int width, int height, int flags) override;
    Array<Ref<NxDisplayMode>> GetDisplayModes() override;
    NxDisplayMode* GetDesktopMode() override;
    void SetSwapInterval(int interval) override;
    int CountJoysticks(bool update) override;
    bool PollJoystick(int port, Array<float> joyx, Array<float> joyy, Array<float> joyz,
                      Array<bool> buttons) override;

    String PathToFilePath(const String& path) override;
    unsigned char* LoadImageData(const String& path, int* width, int* height, int* depth) override;
    // At least one pixel, within the pixel budget and, with a context, within its texture size.
    bool ImageSizeAllowed(int width, int height) const;
    unsigned char* LoadAudioData(const String& path, int* length, int* channels, int* format,
                                 int* hertz) override;

    // Window-system notifications, turned into host events (the callbacks of the window system call these).
    void OnKey(int key, int action);
    void OnChar(int codepoint);
    void OnMouseButton(int button, int action, float x, float y);
    void OnCursor(float x, float y);
    void OnClose();
    void OnSize(int width, int height);
    void OnMove(int x, int y);
    // A joystick was connected or disconnected: the table is read again at the next poll.
    void OnJoystickConnection() { joysticksCounted = false; }

    NxVideoMode desktopVideoMode;
    int windowWidth = 0, windowHeight = 0;
    int maxTextureSize = 0;  // the current context's largest texture side; 0 without a context
    int swapInterval = 1;
    bool windowHadFocus = true;
    double updateInterval = 0;
    double nextUpdateTime = 0;
    String exeDir, internalDir;
    int joystickIds[NxMaxJoysticks] = {};
    int joystickCount = 0;
    bool joysticksCounted = false;
    bool rememberWindow = false;
    bool fullScreen = false;      // the current window is full screen
    NxWindowSettings keptWindow;  // followed always; written only when the windows are the player's
    NxRect firstWindow{0, 0, kFirstWidth, kFirstHeight};
    bool firstCentred = true;  // otherwise a window that is not full screen opens at firstWindow's place
    int firstFlags = kFirstFlags;

protected:
    // ---- window-system primitives ----
    virtual void SleepMillis(int ms) = 0;
    virtual void ProcessEvents(bool wait) = 0;  // wait: block until at least one event arrives
    virtual bool WindowFocused() = 0;
    virtual bool WindowShouldClose() = 0;
    virtual void SwapBuffers() = 0;
    virtual bool HasWindow() = 0;
    virtual bool KeyHeld(int key) = 0;  // on the current window
    virtual void DestroyWindow() = 0;
    // Creates the window and its context (counted in glfwGraphicsSeq), current, with the swap interval
    // applied and the callbacks installed; a window that is not full screen is placed at (x, y) and shown.
    virtual void OpenWindow(int width, int height, int flags, int x, int y) = 0;
    virtual void ApplySwapInterval(int interval) = 0;
    virtual std::vector<NxVideoMode> PrimaryMonitorModes() = 0;
    virtual bool JoystickPresent(int id) = 0;
    virtual bool ReadJoystick(int id, const float** axes, int* axisCount, const unsigned char** buttons,
                              int* buttonCount) = 0;
    // The device in the window system's standard gamepad form, if the window system knows it as one.
    virtual bool ReadGamepad(int /*id*/, NxGamepadState* /*state*/) { return false; }
    // The monitors' work areas (less panels and docks), the primary monitor's first; none when unknown.
    virtual std::vector<NxRect> MonitorWorkAreas() { return {}; }
    // The current window's frame as the window manager drew it; zero without one.
    virtual NxFrameExtents WindowFrame() { return {}; }

private:
    // Re-creates the window as SetDeviceWindow does, with a window that is not full screen at (x, y).
    void OpenDeviceWindow(int width, int height, int flags, int x, int y);
};
