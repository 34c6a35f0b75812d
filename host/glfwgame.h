// NxGlfwGame: the desktop host on GLFW (window, OpenGL context, clock, events, monitors, joysticks),
// and NxVesperGame, the final class with the program's entry. GLFW calls back on the main thread only,
// from inside event processing; the callbacks find the host through _glfwGame.
#pragma once

#include "host/desktopgame.h"

struct GLFWwindow;

class NxGlfwGame : public NxDesktopGame {
public:
    NxGlfwGame();
    ~NxGlfwGame() override;

    static NxGlfwGame* GlfwGame() { return _glfwGame; }
    static GLFWwindow* GetGLFWwindow() { return _glfwGame ? _glfwGame->window : nullptr; }

    double GetTime() override;
    void SetMouseVisible(bool visible) override;
    void OpenUrl(const String& url) override;

protected:
    void SleepMillis(int ms) override;
    void ProcessEvents(bool wait) override;
    bool WindowFocused() override;
    bool WindowShouldClose() override;
    void SwapBuffers() override;
    bool HasWindow() override { return window != nullptr; }
    bool KeyHeld(int key) override;
    void DestroyWindow() override;
    void OpenWindow(int width, int height, int flags, int x, int y) override;
    void ApplySwapInterval(int interval) override;
    std::vector<NxVideoMode> PrimaryMonitorModes() override;
    bool JoystickPresent(int id) override;
    bool ReadJoystick(int id, const float** axes, int* axisCount, const unsigned char** buttons,
                      int* buttonCount) override;
    bool ReadGamepad(int id, NxGamepadState* state) override;
    std::vector<NxRect> MonitorWorkAreas() override;
    NxFrameExtents WindowFrame() override;

    GLFWwindow* window = nullptr;

private:
    static NxGlfwGame* _glfwGame;
};

class NxVesperGame : public NxGlfwGame {
public:
    // The program's start-up: GLFW, the host, the runtime and the program's Main, then the loop if the
    // program created an application.
    static int Main(int argc, const char* argv[]);
};

// The command line, stored at start-up and otherwise unused.
extern int argc;
extern const char** argv;

// Provided by the program: the initial values of its modules' globals, and its Main.
void nxInit();
int nxMain();
