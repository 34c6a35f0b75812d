// The headless host in rendered mode: scripted time and keys drive a game whose frames are drawn by the
// real renderer into a hidden window and read back.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "device/graphics.h"
#include "host/headless.h"

namespace {

// The colours are in the ARGB form that frames hold, matching Cls(0, 0, 64), SetColor(255, 255, 0)
// and the texel written at start.
constexpr uint32_t kBackground = 0xFF000040u, kSquare = 0xFFFFFF00u, kTexel = 0xFFFF0000u;
constexpr int kStep = 2, kSide = 4, kTop = 10;

// Moves a square right by kStep each update while the right cursor key is held, and draws a 1 x 1
// red surface at (0, 0); 60 updates a second.
class Mover : public NxGameDelegate {
public:
    Ref<gxtkGraphics> gfx;
    Ref<gxtkSurface> dot;
    bool right = false;
    int x = 0;

    // Marks both references, so the collector keeps the graphics object and the surface that the
    // renders use.
    void mark() override {
        NxGameDelegate::mark();
        gc_mark_q(gfx);
        gc_mark_q(dot);
    }
    void StartGame() override {
        gfx = new gxtkGraphics;
        dot = gfx->CreateSurface(1, 1);
        Array<int> red(1);
        red[0] = static_cast<int>(kTexel);
        gfx->WritePixels2(dot, red, 0, 0, 1, 1, 0, 1);
        // At 60 updates a second on the scripted clock, each loop runs one update.
        NxGame::Game()->SetUpdateRate(60);
    }
    void KeyEvent(int event, int data) override {
        // The square moves only from a down event of Right until the next event for Right that is
        // not a down event.
        if (data == NxKey::Right) right = event == NxGameEvent::KeyDown;
    }
    void UpdateGame() override { x += right ? kStep : 0; }
    void RenderGame() override {
        gfx->BeginRender();
        // The identity matrix makes drawing coordinates pixel coordinates, which ExpectScene
        // relies on. The white colour before DrawSurface keeps the texel's own red.
        gfx->SetMatrix(1, 0, 0, 1, 0, 0);
        gfx->SetAlpha(1);
        gfx->Cls(0, 0, 64);
        gfx->SetColor(255, 255, 0);
        gfx->DrawRect(static_cast<float>(x), kTop, kSide, kSide);
        gfx->SetColor(255, 255, 255);
        gfx->DrawSurface(dot, 0, 0);
        gfx->EndRender();
    }
};

// Checks every pixel of the frame: the square at (squareX, kTop), the dot at (0, 0), background elsewhere.
void ExpectScene(const NxFrame& frame, int squareX) {
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            bool square = x >= squareX && x < squareX + kSide && y >= kTop && y < kTop + kSide;
            // Pixel (0, 0) is checked first. ASSERT_EQ stops at the first wrong pixel, so one
            // fault does not flood the output.
            uint32_t expected = x == 0 && y == 0 ? kTexel : square ? kSquare : kBackground;
            ASSERT_EQ(frame.At(x, y), expected) << x << "," << y;
        }
    }
}

class HeadlessRender : public ::testing::Test {
protected:
    void SetUp() override {
        mover = new Mover;
        host.SetDelegate(mover);
        host.Start();
    }
    // Only this rendered mode draws real frames; the default host reads none.
    NxHeadlessGame host{NxHeadlessGame::kRendered};
    Mover* mover = nullptr;
};

TEST_F(HeadlessRender, ScriptedKeysAndUpdatesShowInTheFrame) {
    host.RunLoops(5);
    host.PressKey(GLFW_KEY_RIGHT);
    host.RunLoops(10);  // one update per loop at 60 a second on the scripted clock
    host.ReleaseKey(GLFW_KEY_RIGHT);
    host.RunLoops(3);
    // Only the ten loops with the key held moved the square: 10 x 2 = 20.
    ASSERT_EQ(mover->x, 10 * kStep);

    // This frame shows 20 because the key was released before the last loops, so no update moved
    // the square after the render.
    NxFrame last = host.ReadFrame();  // rendered at the start of the last loop, before its update
    ASSERT_EQ(last.width, NxDesktopGame::kFirstWidth);
    ASSERT_EQ(last.height, NxDesktopGame::kFirstHeight);
    ExpectScene(last, 10 * kStep);

    host.PressKey(GLFW_KEY_RIGHT);
    host.RunLoops(1);
    // ReadFrame still shows 20, because this loop drew before its update. Screenshot renders anew
    // and so shows 22.
    ExpectScene(host.ReadFrame(), 10 * kStep);  // the update came after the render
    ExpectScene(host.Screenshot(), 11 * kStep);
}

TEST_F(HeadlessRender, AResizeResizesTheFrame) {
    host.Resize(200, 120);
    host.RunLoops(2);
    NxFrame frame = host.ReadFrame();
    ASSERT_EQ(frame.width, 200);
    ASSERT_EQ(frame.height, 120);
    // The frame takes the new size after the loops, and the square is at 0 because no key was
    // pressed.
    ExpectScene(frame, 0);
}

TEST_F(HeadlessRender, ANewWindowRebuildsTexturesInItsOwnContext) {
    int before = glfwGraphicsSeq;
    host.SetDeviceWindow(64, 48, NxWindowFlag::FullScreen);
    // One new rendering context is counted for the new window. The red dot in the screenshot shows
    // that the surface works in that context.
    EXPECT_EQ(glfwGraphicsSeq, before + 1);
    NxFrame frame = host.Screenshot();
    ASSERT_EQ(frame.width, 64);
    ExpectScene(frame, 0);
}

TEST_F(HeadlessRender, AFrameSavesAsAPngOfTheSamePixels) {
    NxFrame frame = host.Screenshot();
    std::string path = testing::TempDir() + "headless-frame-" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(frame.SavePng(path));
    int w = 0, h = 0, d = 0;
    // Asking for 3 channels drops alpha. Each pixel is then rebuilt as opaque ARGB to compare with
    // the frame.
    unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &d, 3);
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(w, frame.width);
    ASSERT_EQ(h, frame.height);
    for (int i = 0; i < w * h; ++i) {
        uint32_t argb =
            0xFF000000u | uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
        ASSERT_EQ(argb, frame.pixels[i]) << "pixel " << i;
    }
    stbi_image_free(rgb);
    unlink(path.c_str());
    // SavePng reports failure for a path it cannot create.
    EXPECT_FALSE(frame.SavePng("/nonexistent-directory/frame.png"));
}

TEST_F(HeadlessRender, ImagesWiderThanTheContextsTexturesAreRefused) {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    ASSERT_GT(limit, 0);
    // The host takes its texture limit from the current context.
    EXPECT_EQ(host.maxTextureSize, limit);
    // The row is one byte wider than the limit, so both widths can be written from it.
    std::vector<unsigned char> row(static_cast<size_t>(limit) + 1, 200);
    std::string path = testing::TempDir() + "headless-row-" + std::to_string(getpid()) + ".png";
    for (int width : {limit, limit + 1}) {
        ASSERT_TRUE(stbi_write_png(path.c_str(), width, 1, 1, row.data(), width));
        int w = 0, h = 0, d = 0;
        unsigned char* pixels = host.LoadImageData(String(path.c_str()), &w, &h, &d);
        EXPECT_EQ(pixels != nullptr, width == limit) << width;
        std::free(pixels);
    }
    unlink(path.c_str());
}

TEST(HeadlessScripted, ReadsNoFrame) {
    NxHeadlessGame host;
    host.SetDelegate(new Mover);
    host.Start();
    // A host that is not in rendered mode gives an empty frame, with no size and no pixels.
    NxFrame frame = host.Screenshot();
    EXPECT_EQ(frame.width, 0);
    EXPECT_TRUE(frame.pixels.empty());
}

}  // namespace
