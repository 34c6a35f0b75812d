// A program on okra over the headless host for the framework's own tests: the Lumen and okra globals
// fresh, an App that runs the game's update order (reset, UpdateWorld, the test's drawing, Buffer) and
// renders with RenderWorld, and a private working directory so the saved state is the test's alone.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/headless.h"
#include "lumen/lumen.h"
#include "okra/okra.h"

class OkraFixtureApp : public lumen::app::App {
public:
    std::function<void()> draw;  // the game's own part of each update step
    int fixwidth = 0;            // what the render passes to RenderWorld
    void OnCreate() override;    // 60 updates a second, as the game asks
    void OnUpdate() override;
    void OnRender() override;
};

class OkraFixture : public ::testing::Test {
protected:
    explicit OkraFixture(NxHeadlessGame::Mode mode = NxHeadlessGame::kScripted) : host(mode) {}
    void SetUp() override;
    void TearDown() override;

    // Starts the host and runs one loop, so the device size and the first render exist.
    void Start();
    // Resizes the device and runs until a render has seen the new size.
    void ResizeTo(int width, int height);
    // Draws one update step with `draw` and renders it, returning the frame (empty when not rendered).
    NxFrame Frame(const std::function<void()>& draw);

    NxHeadlessGame host;  // made before the globals are set, so the app module finds it
    OkraFixtureApp* app = nullptr;
    std::string directory;  // the private working directory

private:
    std::string previous;
};

class OkraRenderFixture : public OkraFixture {
protected:
    OkraRenderFixture() : OkraFixture(NxHeadlessGame::kRendered) {}
};

// Writes an RGBA PNG strip of `frames` frames of w x h pixels, frame f filled with colours[f]
// (0xAARRGGBB), as data/<OKRA_GameNum>/<name>.png beside the test; returns the folder it made.
std::string WriteGameStrip(const std::string& name, int w, int h, const std::vector<uint32_t>& colours);
