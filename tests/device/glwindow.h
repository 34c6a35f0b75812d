// A real window with an OpenGL context (Mesa's llvmpipe under Xvfb in the test run) and the render
// device on it, for tests that draw and read the pixels back.
#pragma once

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "device/graphics.h"
#include "host/glfwgame.h"

class GlWindowTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 96, kHeight = 64;

    static void SetUpTestSuite() { ASSERT_TRUE(glfwInit()) << "these tests need a display"; }

    void SetUp() override {
        host = new NxGlfwGame;
        host->SetDeviceWindow(kWidth, kHeight, 6);
        static Global<Ref<gxtkGraphics>> device;
        device = new gxtkGraphics;
        gfx = device;
        gfx->BeginRender();
        gfx->SetMatrix(1, 0, 0, 1, 0, 0);
        gfx->SetColor(255, 255, 255);
        gfx->SetAlpha(1);
        gfx->Cls(0, 0, 0);
    }
    void TearDown() override { delete host; }

    // Ends the frame and reads the whole window back: ARGB words, top row first.
    void Finish() {
        gfx->EndRender();
        frame = Array<int>(kWidth * kHeight);
        gfx->ReadPixels(frame, 0, 0, kWidth, kHeight, 0, kWidth);
    }
    uint32_t At(int x, int y) const { return static_cast<uint32_t>(frame[y * kWidth + x]) & 0xFFFFFF; }
    static uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }

    NxGlfwGame* host = nullptr;
    gxtkGraphics* gfx = nullptr;
    Array<int> frame;
};
