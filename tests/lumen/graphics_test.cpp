// The graphics module: matrix arithmetic and its stack, image frame layouts and flags, and the module's
// error texts. (Pixels drawn through it are checked by the sample program's test.)
#include <cmath>

#include "tests/lumen/harness.h"
#include "tests/support/child.h"

namespace {

using namespace lumen;
using namespace lumen::graphics;
using Graphics = LumenTest;

// The matrix is [a, b, c, d, tx, ty], mapping (x, y) to (a x + c y + tx, b x + d y + ty). Each new
// transform applies to the point first: (1, 0) is rotated to (0, -1), then translated to (10, -1).
TEST_F(Graphics, TransformsComposeTheNewMatrixFirst) {
    SetMatrix(1, 0, 0, 1, 0, 0);
    Translate(10, 0);
    Rotate(90);
    Array<float> m = GetMatrix();
    EXPECT_NEAR(m[0], 0, 1e-6);
    EXPECT_EQ(m[1], -1);
    EXPECT_EQ(m[2], 1);
    EXPECT_NEAR(m[3], 0, 1e-6);
    EXPECT_EQ(m[4], 10);
    EXPECT_EQ(m[5], 0);
    // (1, 0) lands on (10, -1)
    EXPECT_NEAR(m[0] * 1 + m[2] * 0 + m[4], 10, 1e-5);
    EXPECT_NEAR(m[1] * 1 + m[3] * 0 + m[5], -1, 1e-5);
    // Scale, also applied first, multiplies the first column by 2 and the second by 3: b goes from
    // -1 to -2 and c from 1 to 3.
    Scale(2, 3);
    Array<float> scaled = GetMatrix();
    EXPECT_EQ(scaled[1], -2);
    EXPECT_EQ(scaled[2], 3);
    EXPECT_TRUE(context->tformed);
    EXPECT_TRUE(context->matDirty);
}

TEST_F(Graphics, TheMatrixStackGrowsWithoutLimitAndPopsInReverse) {
    SetMatrix(1, 0, 0, 1, 0, 0);
    // Thirty-three pushes, each after one more unit of x translation, so the copy pushed i-th has
    // tx = i.
    for (int i = 0; i < 33; ++i) {
        Translate(1, 0);
        PushMatrix();
    }
    EXPECT_EQ(context->matrixStack.Length(), 384);
    // Pops come back in reverse: tx runs 33, 32, ... down to 1.
    for (int i = 33; i > 0; --i) {
        PopMatrix();
        EXPECT_EQ(GetMatrix()[4], static_cast<float>(i));
    }
    // One pop more than the pushes ends the program, so it runs in a child.
    ChildResult r = RunChild([] { PopMatrix(); });
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out.rfind("Vesper Runtime Error : Array index out of range\n", 0), 0u);
}

class Images : public LumenTest {
protected:
    void SetUp() override {
        LumenTest::SetUp();
        host.Start();  // the render device exists; without a context no texture is made
    }
    static std::string Picture(int w, int h) {
        // Each pixel is opaque, with a colour set by its position.
        return WritePng("pic" + std::to_string(w) + "x" + std::to_string(h), w, h, [](int x, int y) {
            return 0xFF000000u | static_cast<uint32_t>(x * 7 + y);
        });
    }
};

TEST_F(Images, AStripIsCutIntoFramesSideBySide) {
    Image* plain = LoadImage(String(Picture(256, 32).c_str()), 8, 0);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->Frames(), 8);
    // 256 pixels cut into 8 frames gives 32 each, frame i at x = 32 * i.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(plain->frames[i]->x, 32 * i);
    EXPECT_EQ(plain->Width(), 32);
    EXPECT_EQ(plain->flags & Image::FullSurface, 0);
    // PadX takes one pixel off each side of every frame: frame 1 starts at 32 + 1 = 33 and is 32 -
    // 2 = 30 wide, while the height stays 32.
    Image* padded = LoadImage(String(Picture(256, 32).c_str()), 8, Image::PadX);
    EXPECT_EQ(padded->frames[1]->x, 33);
    EXPECT_EQ(padded->Width(), 30);
    EXPECT_EQ(padded->Height(), 32);
}

TEST_F(Images, GridsReadLeftToRightTopToBottomWithCentredHandles) {
    // 64 by 64 cells in a 512-wide picture make rows of 8: frame 7 ends the first row at 7 * 64 =
    // 448, frame 8 starts the second at y 64, and frame 127 sits in row 15 at y 960.
    Image* grid = LoadImage(String(Picture(512, 1024).c_str()), 64, 64, 128, Image::CentreHandle);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->Frames(), 128);
    EXPECT_EQ(grid->frames[7]->x, 448);
    EXPECT_EQ(grid->frames[8]->x, 0);
    EXPECT_EQ(grid->frames[8]->y, 64);
    EXPECT_EQ(grid->frames[127]->y, 960);
    // A centred handle is half the cell, 32 by 32.
    EXPECT_EQ(grid->HandleX(), 32);
    EXPECT_EQ(grid->HandleY(), 32);
    EXPECT_EQ(grid->flags & Image::CentreHandle, 0) << "setting the handle clears the flag";
}

TEST_F(Images, OnlyASingleWholeFrameIsAFullSurface) {
    // Only one frame covering the whole picture, with no padding, is marked FullSurface.
    EXPECT_NE(LoadImage(String(Picture(20, 10).c_str()), 1, 0)->flags & Image::FullSurface, 0);
    EXPECT_EQ(LoadImage(String(Picture(20, 10).c_str()), 1, Image::PadX)->flags & Image::FullSurface, 0);
    EXPECT_EQ(LoadImage(String("/nonexistent/picture.png"), 1, 0), nullptr);
}

TEST_F(Images, ErrorsHaveTheirOwnTexts) {
    struct Case {
        std::function<void()> body;
        const char* message;
    };
    std::string pic = Picture(128, 128);
    const Case cases[] = {
        {[&] { LoadImage(String(pic.c_str()), 64, 64, 5, 0); }, "Image frame outside surface"},
        {[&] {
             Image* image = LoadImage(String(pic.c_str()), 2, 0);
             image->Init(image->surface, 1, 0);
         },
         "Image already initialized"},
        {[&] {
             Image* image = LoadImage(String(pic.c_str()), 2, 0);
             BeginRender();
             // Frames count from 0, so frame 2 of a two-frame image does not exist; -1 in DrawPoly
             // fails the same way.
             DrawImage(image, 0, 0, 2);
         },
         "Invalid image frame"},
        {[&] {
             Image* image = LoadImage(String(pic.c_str()), 2, 0);
             BeginRender();
             DrawPoly(Array<float>{0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1}, image, -1);
         },
         "Invalid image frame"},
        {[&] { DrawOval(0, 0, 5, 5); }, "Rendering operations can only be performed inside OnRender"},
    };
    for (const Case& c : cases) {
        // Each error ends the program, so every case runs in its own child and must leave exit
        // code 255 with its message first.
        ChildResult r = RunChild(c.body);
        EXPECT_EQ(r.exitCode, 255) << c.message;
        EXPECT_EQ(r.out.rfind(std::string("Vesper Runtime Error : ") + c.message + "\n", 0), 0u) << r.out;
    }
}

// One picture that failed to load, or a frame count of 0, must not end the game.
TEST_F(Images, ANullImageDrawsNothingAndZeroFramesCountAsOne) {
    std::string pic = Picture(64, 16);
    ChildResult r = RunChild([&] {
        // A count of 0 leaves a single frame the width of the whole picture, and a negative grid
        // count also leaves one.
        Image* strip = LoadImage(String(pic.c_str()), 0, 0);
        Image* grid = LoadImage(String(pic.c_str()), 16, 16, -3, 0);
        BeginRender();
        DrawImage(nullptr, 1, 2);
        DrawImage(nullptr, 1, 2, 45, 2, 2, 0);
        DrawPoly(Array<float>{0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1}, nullptr, 0);
        Print(String("frames ") + String(strip->Frames()) + String(" of width ") + String(strip->Width()) +
              String(", ") + String(grid->Frames()) + String("; queued ") + String(renderDevice->batchCount) +
              String(", matrix depth ") + String(context->matrixSp));
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // No draw queued and a matrix depth back at 0 show that even the transformed null draw pushed
    // nothing.
    EXPECT_EQ(r.out, "frames 1 of width 64, 1; queued 0, matrix depth 0\n");
}

TEST_F(Images, TheDefaultFontIsTheFrameworksOwn) {
    // The default font has 96 frames starting at character 32.
    Image* font = GetFont();
    ASSERT_NE(font, nullptr) << "lumen_font.png beside the executable";
    EXPECT_EQ(font->Frames(), 96);
    EXPECT_EQ(context->firstChar, 32);
    Image* other = LoadImage(String(Picture(40, 8).c_str()), 5, 0);
    SetFont(other, 65);
    EXPECT_EQ(GetFont(), other);
    // Setting a null font restores the default and its first character, 32, not the 65 given with
    // the other font.
    SetFont(nullptr, 0);
    EXPECT_EQ(GetFont(), font);
    EXPECT_EQ(context->firstChar, 32);
}

}  // namespace
