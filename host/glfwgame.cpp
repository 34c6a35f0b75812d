// The GLFW side of the desktop host: window creation and placement, the clock, events and callbacks,
// monitors and joysticks.
#include "host/glfwgame.h"

#include <GLFW/glfw3.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/keys.h"
#include "host/padmappings.h"

#ifndef CC_GAME_TITLE
#define CC_GAME_TITLE "Crate Crawl"
#endif

extern char** environ;

NxGlfwGame* NxGlfwGame::_glfwGame;

namespace {

NxVideoMode PrimaryDesktopMode() {
    NxVideoMode mode;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* m = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (m) mode = {m->width, m->height, m->redBits, m->greenBits, m->blueBits, m->refreshRate};
    return mode;
}

NxGlfwGame* Host() { return NxGlfwGame::GlfwGame(); }

void KeyCallback(GLFWwindow*, int key, int, int action, int) { Host()->OnKey(key, action); }
void CharCallback(GLFWwindow*, unsigned int codepoint) { Host()->OnChar(static_cast<int>(codepoint)); }
void MouseButtonCallback(GLFWwindow* window, int button, int action, int) {
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    Host()->OnMouseButton(button, action, static_cast<float>(x), static_cast<float>(y));
}
void CursorCallback(GLFWwindow*, double x, double y) { Host()->OnCursor(static_cast<float>(x), static_cast<float>(y)); }
void CloseCallback(GLFWwindow* window) {
    glfwSetWindowShouldClose(window, GLFW_FALSE);  // the window stays; the application decides
    Host()->OnClose();
}
void SizeCallback(GLFWwindow*, int width, int height) { Host()->OnSize(width, height); }
// Gamepad mapping lines a player added for a pad GLFW does not know, read from beside the saved state
// (the working directory). Only the lines of connected pads are handed to GLFW, which searches its own
// list once per line it is given: a whole large file would hold the window back for a long time.
constexpr const char* kGamepadMappings = "gamecontrollerdb.txt";
NxPadMappings padMappings;

void ApplyGamepadMapping(int jid) {
    const char* guid = glfwGetJoystickGUID(jid);
    if (const std::string* line = guid ? padMappings.Find(guid) : nullptr) glfwUpdateGamepadMappings(line->c_str());
}

void JoystickCallback(int jid, int event) {
    if (event == GLFW_CONNECTED) ApplyGamepadMapping(jid);
    if (Host()) Host()->OnJoystickConnection();
}

void LoadGamepadMappings() {
    if (!padMappings.ReadFile(kGamepadMappings)) return;
    for (int jid = GLFW_JOYSTICK_1; jid <= GLFW_JOYSTICK_LAST; ++jid)
        if (glfwJoystickPresent(jid)) ApplyGamepadMapping(jid);
}

}  // namespace

NxGlfwGame::NxGlfwGame() : NxDesktopGame(PrimaryDesktopMode()) {
    _glfwGame = this;
    glfwSetJoystickCallback(JoystickCallback);
    LoadGamepadMappings();
}

NxGlfwGame::~NxGlfwGame() {
    if (window) glfwDestroyWindow(window);
    if (_glfwGame == this) _glfwGame = nullptr;
}

double NxGlfwGame::GetTime() { return glfwGetTime(); }

void NxGlfwGame::SleepMillis(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void NxGlfwGame::ProcessEvents(bool wait) {
    if (wait) {
        glfwWaitEvents();
    } else {
        glfwPollEvents();
    }
}

bool NxGlfwGame::WindowFocused() { return window && glfwGetWindowAttrib(window, GLFW_FOCUSED); }

bool NxGlfwGame::WindowShouldClose() { return !window || glfwWindowShouldClose(window); }

void NxGlfwGame::SwapBuffers() {
    if (window) glfwSwapBuffers(window);
}

bool NxGlfwGame::KeyHeld(int key) {
    return key >= GLFW_KEY_SPACE && window && glfwGetKey(window, key) == GLFW_PRESS;
}

void NxGlfwGame::DestroyWindow() {
    glfwDestroyWindow(window);
    window = nullptr;
}

void NxGlfwGame::OpenWindow(int width, int height, int flags, int x, int y) {
    using namespace NxWindowFlag;
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, flags & DepthBuffer ? 32 : 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_RESIZABLE, flags & Resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, flags & Decorated ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_FLOATING, flags & Floating ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, flags & FullScreen ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DOUBLEBUFFER, flags & SingleBuffered ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_REFRESH_RATE, 60);

    GLFWmonitor* monitor = nullptr;
    if (flags & FullScreen) {
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        int index = flags & SecondMonitor ? 1 : 0;
        if (index >= count) index = count - 1;
        monitor = index >= 0 ? monitors[index] : nullptr;
    }
    window = glfwCreateWindow(width, height, CC_GAME_TITLE, monitor, nullptr);
    if (!window) {
        nxPrint(String("glfwCreateWindow FAILED!"));
        std::abort();
    }
    if (!(flags & FullScreen)) {
        glfwSetWindowPos(window, x, y);
        glfwShowWindow(window);
    }
    ++glfwGraphicsSeq;
    glfwMakeContextCurrent(window);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    if (swapInterval >= 0) ApplySwapInterval(swapInterval);
    glfwSetKeyCallback(window, KeyCallback);
    glfwSetCharCallback(window, CharCallback);
    glfwSetMouseButtonCallback(window, MouseButtonCallback);
    glfwSetCursorPosCallback(window, CursorCallback);
    glfwSetWindowCloseCallback(window, CloseCallback);
    glfwSetWindowSizeCallback(window, SizeCallback);
}

void NxGlfwGame::ApplySwapInterval(int interval) { glfwSwapInterval(interval); }

std::vector<NxVideoMode> NxGlfwGame::PrimaryMonitorModes() {
    std::vector<NxVideoMode> modes;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    int count = 0;
    const GLFWvidmode* m = monitor ? glfwGetVideoModes(monitor, &count) : nullptr;
    for (int i = 0; i < count; ++i) {
        modes.push_back({m[i].width, m[i].height, m[i].redBits, m[i].greenBits, m[i].blueBits, m[i].refreshRate});
    }
    return modes;
}

bool NxGlfwGame::JoystickPresent(int id) { return glfwJoystickPresent(id) == GLFW_TRUE; }

bool NxGlfwGame::ReadJoystick(int id, const float** axes, int* axisCount, const unsigned char** buttons,
                              int* buttonCount) {
    *axes = glfwGetJoystickAxes(id, axisCount);
    *buttons = glfwGetJoystickButtons(id, buttonCount);
    return *axes && *buttons;
}

bool NxGlfwGame::ReadGamepad(int id, NxGamepadState* state) {
    GLFWgamepadstate pad;
    if (!glfwJoystickIsGamepad(id) || !glfwGetGamepadState(id, &pad)) return false;
    static_assert(sizeof pad.buttons == sizeof state->buttons && sizeof pad.axes == sizeof state->axes);
    std::copy(std::begin(pad.buttons), std::end(pad.buttons), state->buttons);
    std::copy(std::begin(pad.axes), std::end(pad.axes), state->axes);
    return true;
}

void NxGlfwGame::SetMouseVisible(bool visible) {
    if (window) glfwSetInputMode(window, GLFW_CURSOR, visible ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
}

// Hands the text to the desktop's opener as one argument: no shell ever reads it.
void NxGlfwGame::OpenUrl(const String& url) {
    std::string text = url.ToCString();
    char opener[] = "xdg-open";
    char* argv[] = {opener, text.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) == 0) {
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    }
}
