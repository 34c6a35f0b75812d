// The scripted window system of the headless host, and in rendered mode its hidden GLFW windows and
// the read-back of their frames.
#include "host/headless.h"

#include <GLFW/glfw3.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

NxHeadlessGame::NxHeadlessGame(NxVideoMode desktop) : NxHeadlessGame(kScripted, desktop) {}

NxHeadlessGame::NxHeadlessGame(Mode mode, NxVideoMode desktop) : NxDesktopGame(desktop), mode(mode) {}

NxHeadlessGame::~NxHeadlessGame() { DestroyWindow(); }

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
    if (mode != kRendered) return;
    if (!glfwInit()) {
        std::fputs("NxHeadlessGame: rendering needs a display, and glfwInit failed\n", stderr);
        std::abort();
    }
    // Full screen or not, the window is a hidden one of the asked size: nothing shows, nothing takes
    // the focus, and its back buffer is all that is read.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, flags & NxWindowFlag::DepthBuffer ? 32 : 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    window = glfwCreateWindow(width, height, "NxHeadlessGame", nullptr, nullptr);
    if (!window) {
        std::fputs("NxHeadlessGame: glfwCreateWindow failed\n", stderr);
        std::abort();
    }
    ++glfwGraphicsSeq;
    glfwMakeContextCurrent(window);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
}

void NxHeadlessGame::DestroyWindow() {
    if (!window) return;
    if (glfwGetCurrentContext() == window) glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(window);
    window = nullptr;
}

void NxHeadlessGame::ResizeWindow(int width, int height) {
    if (window) glfwSetWindowSize(window, width, height);
}

NxFrame NxHeadlessGame::ReadFrame() {
    NxFrame frame;
    if (!window) return frame;
    glfwMakeContextCurrent(window);
    glfwGetFramebufferSize(window, &frame.width, &frame.height);
    frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
    std::vector<uint32_t> rows(frame.pixels.size());
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, frame.width, frame.height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < frame.height; ++y) {  // OpenGL's rows run bottom up
        const uint32_t* row = rows.data() + static_cast<size_t>(frame.height - 1 - y) * frame.width;
        std::copy(row, row + frame.width, frame.pixels.begin() + static_cast<ptrdiff_t>(y) * frame.width);
    }
    return frame;
}

NxFrame NxHeadlessGame::Screenshot() {
    RenderGame();
    return ReadFrame();
}

bool NxFrame::SavePng(const std::string& path) const {
    std::vector<unsigned char> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[3 * i] = pixels[i] >> 16 & 0xFF;
        rgb[3 * i + 1] = pixels[i] >> 8 & 0xFF;
        rgb[3 * i + 2] = pixels[i] & 0xFF;
    }
    return width > 0 && height > 0 &&
           stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

void NxHeadlessGame::PlugJoystick(int id, int axisCount, int buttonCount) {
    joysticks[id] = {true, std::vector<float>(axisCount), std::vector<unsigned char>(buttonCount),
                     std::nullopt};
    Queue([this] { OnJoystickConnection(); });
}

void NxHeadlessGame::UnplugJoystick(int id) {
    joysticks[id].present = false;
    Queue([this] { OnJoystickConnection(); });
}

bool NxHeadlessGame::ReadGamepad(int id, NxGamepadState* state) {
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
