// The headless host's rendered mode: hidden GLFW windows, each with its own OpenGL context, and the
// read-back of their frames. Programs that never render link headlessnull.cpp instead.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/headless.h"

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

void NxHeadlessGame::OpenRenderedWindow(int width, int height, int flags) {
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
