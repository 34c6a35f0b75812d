// A game on the headless host: the framework's globals fresh, an App whose hooks write down what they
// see, and helpers to write small PNG fixtures.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/headless.h"
#include "lumen/lumen.h"
#include "tests/support/sounddevice.h"

class TestApp : public lumen::app::App {
public:
    std::vector<std::string> hooks;
    std::function<void()> onUpdate, onRender, onClose;
    void OnCreate() override { hooks.push_back("create"); }
    void OnResume() override { hooks.push_back("resume"); }
    void OnSuspend() override { hooks.push_back("suspend"); }
    void OnResize() override { hooks.push_back("resize"); }
    void OnUpdate() override {
        hooks.push_back("update");
        if (onUpdate) onUpdate();
    }
    void OnRender() override {
        hooks.push_back("render");
        if (onRender) onRender();
    }
    void OnClose() override {
        hooks.push_back("close");
        if (onClose) {
            onClose();
        } else {
            App::OnClose();
        }
    }
};

class LumenTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumen::InitGlobals();
        static Global<Ref<TestApp>> keep;
        keep = app = new TestApp;
    }
    void TearDown() override { CloseSoundDevice(); }
    NxHeadlessGame host;  // made before the globals are set, so the app module finds it
    TestApp* app = nullptr;
};

// Writes an RGBA PNG of w x h pixels, each pixel's colour from `colour(x, y)`, and returns its path.
std::string WritePng(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& colour);
