// A program on okra over the headless host: the Lumen and okra globals fresh, an App whose update runs
// what the test gives it, and the window-system key numbers the tests press.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "host/headless.h"
#include "lumen/lumen.h"
#include "okra/okra.h"

class OkraApp : public lumen::app::App {
public:
    std::function<void()> onUpdate, onRender;
    void OnUpdate() override {
        if (onUpdate) onUpdate();
    }
    void OnRender() override {
        if (onRender) onRender();
    }
};

class OkraHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumen::InitGlobals();
        okra::InitGlobals();
        static Global<Ref<OkraApp>> keep;
        keep = app = new OkraApp;
    }
    NxHeadlessGame host;  // made before the globals are set, so the app module finds it
    OkraApp* app = nullptr;
};

// Window-system key numbers.
namespace glfwkey {
constexpr int Space = 32, A = 65, D = 68, X = 88, Z = 90;
constexpr int Escape = 256, Enter = 257, Right = 262, Left = 263, Down = 264, Up = 265;
}  // namespace glfwkey
