// The GLFW side of the desktop host: window creation and placement, the clock, events and callbacks,
// monitors and joysticks.
#include "host/glfwgame.h"

#include <GLFW/glfw3.h>
#include <spawn.h>
#include <stb/stb_image.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/keys.h"
#include "host/padmappings.h"

#ifndef CC_GAME_TITLE
// The window title, replaceable at build time by defining CC_GAME_TITLE.
#define CC_GAME_TITLE "Crate Crawl"
#endif
// The window's class and instance name: the desktop entry's name and StartupWMClass, so that docks and
// task bars put the window under the entry's icon.
#ifndef CC_GAME_CLASS
#define CC_GAME_CLASS "cratecrawl"
#endif

// The process environment, handed to posix_spawnp in OpenUrl so that the opener runs with this
// process's variables.
extern char** environ;

// Null until a host is constructed, and again after that host is destroyed; the free callbacks
// reach the host only through it.
NxGlfwGame* NxGlfwGame::_glfwGame;

namespace {

// Zeros when there is no primary monitor or GLFW reports no mode for it; the desktop host is built
// from this before any window exists.
NxVideoMode PrimaryDesktopMode() {
    NxVideoMode mode;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* m = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (m) mode = {m->width, m->height, m->redBits, m->greenBits, m->blueBits, m->refreshRate};
    return mode;
}

// GLFW callbacks are plain functions with no user pointer here, so each one forwards to the single
// registered host.
NxGlfwGame* Host() { return NxGlfwGame::GlfwGame(); }

void KeyCallback(GLFWwindow*, int key, int, int action, int) { Host()->OnKey(key, action); }
void CharCallback(GLFWwindow*, unsigned int codepoint) { Host()->OnChar(static_cast<int>(codepoint)); }
// GLFW's button callback carries no position, so the cursor is read at the moment of the click and
// passed along with it.
void MouseButtonCallback(GLFWwindow* window, int button, int action, int) {
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    Host()->OnMouseButton(button, action, static_cast<float>(x), static_cast<float>(y));
}
void CursorCallback(GLFWwindow*, double x, double y) { Host()->OnCursor(static_cast<float>(x), static_cast<float>(y)); }
void CloseCallback(GLFWwindow* window) {
    // Clearing the flag keeps WindowShouldClose false, so a click on the close box only becomes
    // the host's OnClose event and the loop goes on until the host itself ends it.
    glfwSetWindowShouldClose(window, GLFW_FALSE);  // the window stays; the application decides
    Host()->OnClose();
}
void SizeCallback(GLFWwindow*, int width, int height) { Host()->OnSize(width, height); }
void PosCallback(GLFWwindow*, int x, int y) { Host()->OnMove(x, y); }
// Gamepad mapping lines a player added for a pad GLFW does not know, read from beside the saved state
// (the working directory). Only the lines of connected pads are handed to GLFW, which searches its own
// list once per line it is given: a whole large file would hold the window back for a long time.
constexpr const char* kGamepadMappings = "gamecontrollerdb.txt";
// Filled once by LoadGamepadMappings and then only searched, by GUID, each time a pad connects.
NxPadMappings padMappings;

void ApplyGamepadMapping(int jid) {
    const char* guid = glfwGetJoystickGUID(jid);
    // A null GUID skips the search; a GUID with no line leaves GLFW's own mapping, or none, in
    // place.
    if (const std::string* line = guid ? padMappings.Find(guid) : nullptr) glfwUpdateGamepadMappings(line->c_str());
}

void JoystickCallback(int jid, int event) {
    if (event == GLFW_CONNECTED) ApplyGamepadMapping(jid);
    // The mapping goes to GLFW first so the next poll already sees the pad as a gamepad; the host
    // check covers notices arriving after the host is gone.
    if (Host()) Host()->OnJoystickConnection();
}

void LoadGamepadMappings() {
    // A missing or unreadable file returns before any pad is touched; pads plugged in later get
    // their line through JoystickCallback.
    if (!padMappings.ReadFile(kGamepadMappings)) return;
    for (int jid = GLFW_JOYSTICK_1; jid <= GLFW_JOYSTICK_LAST; ++jid)
        if (glfwJoystickPresent(jid)) ApplyGamepadMapping(jid);
}

// The window's icon from the game's icon pictures (data/icons/SIZE.png); the window manager shows the
// size that suits it. Missing or damaged pictures leave the default icon.
void SetWindowIcon(GLFWwindow* window, const std::string& folder) {
    // Each picture is decoded to RGBA (4 channels requested), the layout GLFWimage expects,
    // whatever the file holds.
    std::vector<GLFWimage> images;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        int w = 0, h = 0, channels = 0;
        std::string path = folder + std::to_string(size) + ".png";
        unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
        if (pixels) images.push_back(GLFWimage{w, h, pixels});
    }
    // GLFW copies the pixels before returning, so all images can be freed right after.
    if (!images.empty()) glfwSetWindowIcon(window, static_cast<int>(images.size()), images.data());
    for (GLFWimage& image : images) stbi_image_free(image.pixels);
}

}  // namespace

NxGlfwGame::NxGlfwGame() : NxDesktopGame(PrimaryDesktopMode()) {
    // Registered before the joystick callback is installed, so a connection notice always finds
    // the host.
    _glfwGame = this;
    glfwSetJoystickCallback(JoystickCallback);
    // Pads already connected at construction raise no callback, so their mappings are applied
    // here.
    LoadGamepadMappings();
}

NxGlfwGame::~NxGlfwGame() {
    if (window) glfwDestroyWindow(window);
    // Only the registered host clears the pointer.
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
    // Keys below GLFW_KEY_SPACE, such as GLFW_KEY_UNKNOWN (-1), are not valid for glfwGetKey, so
    // they count as not held.
    return key >= GLFW_KEY_SPACE && window && glfwGetKey(window, key) == GLFW_PRESS;
}

void NxGlfwGame::DestroyWindow() {
    glfwDestroyWindow(window);
    window = nullptr;
}

void NxGlfwGame::OpenWindow(int width, int height, int flags, int x, int y) {
    using namespace NxWindowFlag;
    // Hints persist between creations; resetting them keeps one window's flags from leaking into
    // the next.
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
    // A window that is not full screen is created hidden so it can be moved to (x, y) before it
    // first appears.
    glfwWindowHint(GLFW_VISIBLE, flags & FullScreen ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DOUBLEBUFFER, flags & SingleBuffered ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_SAMPLES, 0);
    // GLFW uses this only for full-screen windows, where it picks the monitor's mode.
    glfwWindowHint(GLFW_REFRESH_RATE, 60);

    GLFWmonitor* monitor = nullptr;
    if (flags & FullScreen) {
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        int index = flags & SecondMonitor ? 1 : 0;
        // With SecondMonitor but one monitor, index 1 falls back to 0; with no monitors index
        // becomes -1 and the window is created windowed.
        if (index >= count) index = count - 1;
        monitor = index >= 0 ? monitors[index] : nullptr;
    }
    // X11-only hints; other platforms ignore them.
    glfwWindowHintString(GLFW_X11_CLASS_NAME, CC_GAME_CLASS);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, CC_GAME_CLASS);
    window = glfwCreateWindow(width, height, CC_GAME_TITLE, monitor, nullptr);
    if (!window) {
        nxPrint(String("glfwCreateWindow FAILED!"));
        // The host cannot go on without a window and context, so creation failure ends the
        // process.
        std::abort();
    }
    // The folder comes through PathToFilePath; SetWindowIcon appends the size and ".png" for each
    // picture.
    SetWindowIcon(window, PathToFilePath(String("vesper://data/icons/")).ToCString());
    if (!(flags & FullScreen)) {
        glfwSetWindowPos(window, x, y);
        glfwShowWindow(window);
    }
    // Counted only after creation succeeded; textures tagged with the old value are now known to
    // be stale.
    ++glfwGraphicsSeq;
    glfwMakeContextCurrent(window);
    // Read after the context is current, since the query applies to the current context;
    // ImageSizeAllowed checks loaded images against it.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    // A negative interval leaves the driver's default untouched.
    if (swapInterval >= 0) ApplySwapInterval(swapInterval);
    // Callbacks belong to a window, so every re-created window needs them installed again.
    glfwSetKeyCallback(window, KeyCallback);
    glfwSetCharCallback(window, CharCallback);
    glfwSetMouseButtonCallback(window, MouseButtonCallback);
    glfwSetCursorPosCallback(window, CursorCallback);
    glfwSetWindowCloseCallback(window, CloseCallback);
    glfwSetWindowSizeCallback(window, SizeCallback);
    glfwSetWindowPosCallback(window, PosCallback);
}

void NxGlfwGame::ApplySwapInterval(int interval) { glfwSwapInterval(interval); }

std::vector<NxVideoMode> NxGlfwGame::PrimaryMonitorModes() {
    std::vector<NxVideoMode> modes;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    int count = 0;
    // Without a primary monitor, count stays 0 and the result is empty.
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
    // GLFW returns null arrays for an absent joystick, so both must be present for a read to
    // count.
    return *axes && *buttons;
}

bool NxGlfwGame::ReadGamepad(int id, NxGamepadState* state) {
    GLFWgamepadstate pad;
    // False for devices GLFW has no gamepad mapping for, leaving the caller to the raw axes and
    // buttons.
    if (!glfwJoystickIsGamepad(id) || !glfwGetGamepadState(id, &pad)) return false;
    // Guarantees the copies below fill the host's state exactly, with no overrun or gap.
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
    // posix_spawnp takes non-const argument strings, hence the writable copy.
    char opener[] = "xdg-open";
    char* argv[] = {opener, text.data(), nullptr};
    pid_t pid = 0;
    // The opener is looked up on PATH; if it cannot be spawned, nothing is reported.
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) == 0) {
        // The detached thread reaps the child so it does not linger as a zombie, without blocking
        // the game loop.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    }
}
