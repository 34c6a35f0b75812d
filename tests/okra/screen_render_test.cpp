// RenderWorld's replay of the draw list, to pixels through the real renderer in a hidden window:
// rectangles, triangles, lines, image frames with size and rotation, skew and its reset, overscan, the
// paused clear, and records that name a missing image or a frame the strip does not have.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/okra/okra_fixture.h"

using namespace okra;

namespace {

constexpr uint32_t kBackground = 0xFF000040u;
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kYellow = 0xFFFFFF00u;

class DrawListReplay : public OkraRenderFixture {
protected:
    void SetUp() override {
        OkraRenderFixture::SetUp();
        app->fixwidth = 640;  // one real pixel per virtual pixel of the first window
        Start();
        SetGameNumber(900000 + static_cast<int>(getpid() % 90000));
        strip = WriteGameStrip("strip", 8, 8, {0xFFFF0000u, 0xFF0000FFu});
        SetCLSCol(0, 0, 64, 1);
        for (int c = 0; c < 3; ++c)
            OKRA_DrawStyle.At(kStyleClsRed + c) = OKRA_DrawStyle.At(kStyleClsTargetRed + c);
    }
    void TearDown() override {
        std::filesystem::remove_all(strip);
        OkraRenderFixture::TearDown();
    }
    // Sixteen records at least, so the list is swapped in; the padding is drawn off the screen.
    static void Pad() {
        for (int i = 0; i < 16; ++i) Rect(-50, -50, 1, 1);
    }
    std::string strip;
};

TEST_F(DrawListReplay, RectanglesTrianglesAndLinesLandOnTheirPixels) {
    NxFrame f = Frame([] {
        Pad();
        SetCol(255, 0, 0);
        Rect(10, 10, 20, 20);
        SetCol(0, 255, 0);
        SetSize(5);
        SetRot(30);
        Triangle(100, 100, 140, 100, 100, 140);
        SetCol(255, 255, 0);
        Line(200, 300, 300, 300);
    });
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(jscrw, 640);
    EXPECT_EQ(f.At(10, 10), kRed);
    EXPECT_EQ(f.At(29, 29), kRed);
    EXPECT_EQ(f.At(30, 20), kBackground);
    EXPECT_EQ(f.At(9, 20), kBackground);
    EXPECT_EQ(f.At(105, 105), kGreen) << "triangles ignore size and rotation";
    EXPECT_EQ(f.At(135, 135), kBackground);
    EXPECT_EQ(f.At(150, 102), kBackground);
    EXPECT_TRUE(f.At(250, 300) == kYellow || f.At(250, 299) == kYellow);
    EXPECT_EQ(f.At(250, 310), kBackground);
}

TEST_F(DrawListReplay, AnImageFrameIsCentredScaledAndRotated) {
    LoadImg(3, "strip", 8, 8, 2);
    NxFrame f = Frame([] {
        Pad();
        SetSize(4, 2);
        DrawImg(3, 200, 100, 1);  // 32 x 16, blue
        SetRot(90);
        DrawImg(3, 400, 100, 0);  // 16 wide, 32 high, red
    });
    EXPECT_EQ(f.At(200, 100), kBlue);
    EXPECT_EQ(f.At(185, 93), kBlue);
    EXPECT_EQ(f.At(214, 106), kBlue);
    EXPECT_EQ(f.At(218, 100), kBackground);
    EXPECT_EQ(f.At(200, 110), kBackground);
    EXPECT_EQ(f.At(400, 114), kRed);
    EXPECT_EQ(f.At(393, 86), kRed);
    EXPECT_EQ(f.At(412, 100), kBackground);
    EXPECT_EQ(f.At(400, 119), kBackground);
}

TEST_F(DrawListReplay, ASkewRecordShearsWhatFollowsUntilTheReset) {
    NxFrame f = Frame([] {
        Pad();
        SetSkew(0.5f, 0);
        SetCol(255, 0, 0);
        Rect(100, 200, 10, 10);  // x' = x + y / 2: 200 .. 215
        ResetDraw();
        SetCol(0, 255, 0);
        Rect(100, 300, 10, 10);
    });
    EXPECT_EQ(f.At(205, 202), kRed);
    EXPECT_EQ(f.At(105, 205), kBackground);
    EXPECT_EQ(f.At(105, 305), kGreen);
    EXPECT_EQ(f.At(255, 305), kBackground);
}

TEST_F(DrawListReplay, OverscanShrinksAndOffsetsTheContentUntilASkewRecord) {
    OKRA_Set.At(kSetOverscan) = 5;
    NxFrame f = Frame([] {
        Pad();
        SetCol(255, 0, 0);
        Rect(0, 0, 100, 100);
        SetSkew(0, 0);
        SetCol(0, 255, 0);
        Rect(540, 380, 100, 100);
    });
    // s = 1 - 10/101; the offset is (50, 37.5) virtual pixels, 45.0 and 33.8 real ones.
    EXPECT_EQ(f.At(44, 60), kBackground);
    EXPECT_EQ(f.At(46, 60), kRed);
    EXPECT_EQ(f.At(134, 60), kRed);
    EXPECT_EQ(f.At(136, 60), kBackground);
    EXPECT_EQ(f.At(80, 33), kBackground);
    EXPECT_EQ(f.At(80, 35), kRed);
    EXPECT_EQ(f.At(639, 479), kGreen) << "after the skew record the full scale applies";
    EXPECT_EQ(f.At(540, 380), kGreen);
    EXPECT_EQ(f.At(539, 430), kBackground);
}

TEST_F(DrawListReplay, ThePausedClearIsBlackAndAClearWithoutAlphaCoversNothing) {
    OKRA_Paused = 1;
    OKRA_GameMode = kModePlaying;  // the update unpauses anywhere but in play
    NxFrame f = Frame([] { Pad(); });
    EXPECT_EQ(f.At(400, 300), 0xFF000000u);
    EXPECT_EQ(f.At(0, 0), 0xFF000000u);
    EXPECT_EQ(f.At(639, 479), 0xFF000000u);
}

TEST_F(DrawListReplay, RecordsOfAMissingImageOrAMissingFrameAreSkipped) {
    LoadImg(3, "strip", 8, 8, 2);
    LoadImg(4, "no-such-strip", 8, 8, 2);
    ASSERT_FALSE(OKRA_Img.At(4));
    NxFrame f = Frame([] {
        Pad();
        SetSize(4);
        DrawImg(4, 100, 100, 0);
        OKRA_ImgD.At(3) = 6;  // more frames than the strip has
        DrawImg(3, 200, 100, 5);
        DrawImg(3, 300, 100, -1);
        OKRA_ImgD.At(3) = 2;
        DrawImg(3, 400, 100, 1);
    });
    EXPECT_EQ(f.At(100, 100), kBackground);
    EXPECT_EQ(f.At(200, 100), kBackground);
    EXPECT_EQ(f.At(300, 100), kBackground);
    EXPECT_EQ(f.At(400, 100), kBlue) << "the records after them are drawn";
}

TEST_F(DrawListReplay, AShortUpdateLeavesThePreviousPictureOnTheScreen) {
    Frame([] {
        Pad();
        SetCol(255, 0, 0);
        Rect(10, 10, 20, 20);
    });
    NxFrame f = Frame([] {
        for (int i = 0; i < 10; ++i) Rect(500, 10, 20, 20);
    });
    EXPECT_EQ(f.At(15, 15), kRed);
    EXPECT_EQ(f.At(505, 15), kBackground);
}

}  // namespace
