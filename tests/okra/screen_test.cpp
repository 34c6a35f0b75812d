// The draw style, the draw records and their limits, Buffer's swap rule, the virtual screen for several
// device shapes, and the image table's paths. Records are read straight from OKRA_Draw and OKRA_Buffer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/okra/okra_fixture.h"

using namespace okra;

namespace {

class Screen : public OkraFixture {};

// A bare OkraFixture: the tests that never call Start read the style and the draw records right
// after the calls, without running the host loop.
float Rec(int record, int field) { return OKRA_Draw.At(record * kRecord + field); }

// SetCol clamps each channel to 0..255 and alpha to 0..1, and with three arguments keeps the
// current alpha. SetSize with one argument sets both axes and does not clamp. SetCLSCol clamps the
// same way but writes the clear target, not the clear colour itself.
TEST_F(Screen, SettersClampAndFillOmittedArguments) {
    SetCol(300, -5, 0, 2);
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleRed), 255);
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleGreen), 0);
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleAlpha), 1);
    Alpha(0.25f);
    SetCol(10, 20, 30);
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleAlpha), 0.25f) << "the current alpha is kept";
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleBlue), 30);
    Alpha(-1);
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleAlpha), 0);

    SetSize(2);
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleSizeX), 2);
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleSizeY), 2);
    SetSize(2, 0.5f);
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleSizeY), 0.5f);
    SetSize(-1, 1);
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleSizeX), -1) << "sizes are not clamped";

    SetCLSCol(300, -5, 256, 2);
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleClsTargetRed), 255);
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleClsTargetGreen), 0);
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleClsTargetBlue), 255);
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleClsAlpha), 1);
}

// Ink scales palette entry n by brightness d, clamps at 0..255 and leaves alpha untouched. For
// example, entry 2 at d = 0.5 gives 127.5, 63.75, 12.75. Entries 0 and 10 give the same grey, d =
// 2 on entry 9 saturates at 255, and d = -1 gives black.
TEST_F(Screen, InkPicksPaletteColoursScaledByBrightness) {
    struct Case {
        int n;
        float d, r, g, b;
    };
    for (Case c :
         {Case{2, 0.5f, 127.5f, 63.75f, 12.75f}, Case{6, 1, 25.5f, 25.5f, 255}, Case{9, 2, 255, 255, 255},
          Case{0, 1, 76.5f, 76.5f, 76.5f}, Case{10, 1, 76.5f, 76.5f, 76.5f}, Case{4, -1, 0, 0, 0}}) {
        Alpha(0.5f);
        Ink(c.n, c.d);
        EXPECT_NEAR(OKRA_DrawStyle.At(kStyleRed), c.r, 1e-3) << c.n;
        EXPECT_NEAR(OKRA_DrawStyle.At(kStyleGreen), c.g, 1e-3) << c.n;
        EXPECT_NEAR(OKRA_DrawStyle.At(kStyleBlue), c.b, 1e-3) << c.n;
        EXPECT_EQ(OKRA_DrawStyle.At(kStyleAlpha), 0.5f);
    }
}

// The expected values show the channel results clamping at both ends. InkRot's green falls below
// zero and is held at 0. BGRot's blue is held at 255, and BGRot also sets the clear alpha to 1.
TEST_F(Screen, HueWheelColoursTheInkAndTheClearTarget) {
    InkRot(0, 1, 0.5f, 123);
    EXPECT_NEAR(OKRA_DrawStyle.At(kStyleRed), 127.5f, 1e-3);  // 0.5 cos 0 + 0.5 - 0.5 = 0.5
    EXPECT_NEAR(OKRA_DrawStyle.At(kStyleGreen), 0, 1e-3);     // 0.5 cos 120 = -0.25, clamped
    EXPECT_NEAR(OKRA_DrawStyle.At(kStyleBlue), 0, 1e-3);
    BGRot(120, 0.3f, 1.5f);
    EXPECT_NEAR(OKRA_DrawStyle.At(kStyleClsTargetRed), 255 * (0.15f * -0.5f + 1), 1e-2);
    EXPECT_NEAR(OKRA_DrawStyle.At(kStyleClsTargetGreen), 255 * (0.15f * -0.5f + 1), 1e-2);
    EXPECT_NEAR(OKRA_DrawStyle.At(kStyleClsTargetBlue), 255, 1e-3);
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleClsAlpha), 1);
}

// Every kind of record copies the first nine style fields (alpha, red, green, blue, the two sizes,
// rotation and two fields left at 0 with no skew), then its kind and its own fields from 11 on.
// The centring flags turn Rect(100, 50, 20, 10) into 90, 45, 20, 10. An image record stores the
// frame reduced by the strip's count: 7 of 4 gives 3.
TEST_F(Screen, RecordsCarryTheStyleTheKindAndTheirFields) {
    SetCol(10, 20, 30, 0.5f);
    SetSize(2, 3);
    SetRot(45);
    Rect(100, 50, 20, 10, 1, 1);
    Triangle(1, 2, 3, 4, 5, 6);
    Line(7, 8, 9, 10);
    OKRA_ImgD.At(5) = 4;
    DrawImg(5, 11, 12, 7);
    ASSERT_EQ(Sprtup, 4);
    const float style[9] = {0.5f, 10, 20, 30, 2, 3, 45, 0, 0};
    for (int r = 0; r < 4; ++r) {
        for (int s = 0; s < 9; ++s) EXPECT_EQ(Rec(r, s), style[s]) << r << " " << s;
    }
    EXPECT_EQ(Rec(0, kRecKind), kKindRect);
    EXPECT_EQ(Rec(0, 11), 90);  // centred on (100, 50)
    EXPECT_EQ(Rec(0, 12), 45);
    EXPECT_EQ(Rec(0, 13), 20);
    EXPECT_EQ(Rec(0, 14), 10);
    EXPECT_EQ(Rec(1, kRecKind), kKindTriangle);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Rec(1, 11 + i), i + 1);
    EXPECT_EQ(Rec(2, kRecKind), kKindLine);
    EXPECT_EQ(Rec(2, 14), 10);
    EXPECT_EQ(Rec(3, kRecKind), kKindImage);
    EXPECT_EQ(Rec(3, kRecImage), 5);
    EXPECT_EQ(Rec(3, kRecX), 11);
    EXPECT_EQ(Rec(3, kRecFrame), 3) << "frame 7 of a 4-frame strip";
}

// Slots 0 and 100 are refused, so Sprtup stays 0. The frame is kept as C++'s remainder, sign
// included: -5 of 4 gives -1. A strip counted as 0 frames records 0, one of 1 frame records 0, and
// 33 of 128 stays 33.
TEST_F(Screen, DrawImgTakesSlotsOneToNinetyNineAndReducesFrames) {
    DrawImg(0, 1, 1, 0);
    DrawImg(100, 1, 1, 0);
    EXPECT_EQ(Sprtup, 0);
    struct Case {
        int frames, frame, recorded;
    };
    for (Case c : {Case{4, -5, -1}, Case{0, 9, 0}, Case{1, 3, 0}, Case{128, 33, 33}}) {
        OKRA_ImgD.At(99) = c.frames;
        DrawImg(99, 0, 0, c.frame);
        EXPECT_EQ(Rec(Sprtup - 1, kRecFrame), c.recorded) << c.frames << " " << c.frame;
    }
}

// The list stops at 5001 records, so record 5000 is the 5001st rectangle, with x = 5000. A skew
// record is refused once the list is full.
TEST_F(Screen, TheDrawListTakesFiveThousandAndOneRecords) {
    for (int i = 0; i < 5100; ++i) Rect(static_cast<float>(i), 0, 1, 1);
    EXPECT_EQ(Sprtup, 5001);
    EXPECT_EQ(Rec(5000, 11), 5000);
    SetSkew(1, 0);
    EXPECT_EQ(Sprtup, 5001) << "a skew record is a primitive too";
}

// ResetDraw restores the default style shown in reset. It appends an undoing skew record only when
// a skew is set and the list is not empty.
TEST_F(Screen, ResetDrawUndoesASkewWithARecordOnlyWhenSomethingWasDrawn) {
    SetSkew(0.5f, 0);
    ASSERT_EQ(Sprtup, 1);
    EXPECT_EQ(Rec(0, kRecKind), kKindSkew);
    EXPECT_EQ(Rec(0, kStyleSkewX), 0.5f);
    SetCol(1, 2, 3, 0.5f);
    ResetDraw();
    ASSERT_EQ(Sprtup, 2);
    EXPECT_EQ(Rec(1, kRecKind), kKindSkew);
    EXPECT_EQ(Rec(1, kStyleSkewX), 0);
    const float reset[9] = {1, 255, 255, 255, 1, 1, 0, 0, 0};
    for (int s = 0; s < 9; ++s) EXPECT_EQ(OKRA_DrawStyle.At(s), reset[s]) << s;

    // Emptying the list covers a skew that is set while nothing is drawn: no record is written,
    // yet the skew is cleared, so the next ResetDraw has nothing to undo either.
    Sprtup = 0;
    OKRA_DrawStyle.At(kStyleSkewY) = 2;
    ResetDraw();
    EXPECT_EQ(Sprtup, 0);
    ResetDraw();
    EXPECT_EQ(Sprtup, 0) << "no skew left to undo";
}

// Each update empties Sprtup. Its list replaces OKRA_Buffer only when it holds 16 or more records.
// Buffer field 11 is the first rectangle's x (1, 2 or 3), which shows whose list is on screen.
TEST_F(Screen, BufferSwapsOnlyListsOfMoreThanFifteenRecords) {
    Start();
    auto rects = [](int n, float x) {
        return [=] {
            for (int i = 0; i < n; ++i) Rect(x, static_cast<float>(i), 1, 1);
        };
    };
    app->draw = rects(20, 1);
    host.RunLoops(1);
    EXPECT_EQ(Bufferup, 20);
    EXPECT_EQ(Sprtup, 0);
    app->draw = rects(15, 2);
    host.RunLoops(1);
    EXPECT_EQ(Bufferup, 20) << "the previous list stays on screen";
    EXPECT_EQ(OKRA_Buffer.At(11), 1);
    app->draw = rects(16, 3);
    host.RunLoops(1);
    EXPECT_EQ(Bufferup, 16);
    EXPECT_EQ(OKRA_Buffer.At(11), 3);
}

// The update keeps all 5001 records, but one render replays only 4999. It writes that count both
// to Bufferup and to kDataDrawn.
TEST_F(Screen, TheReplayDrawsAtMost4999RecordsAndCountsThem) {
    Start();
    app->draw = [] {
        for (int i = 0; i < 5001; ++i) Rect(0, 0, 1, 1);
    };
    host.RunLoops(1);
    EXPECT_EQ(Bufferup, 5001);
    host.Screenshot();  // one render
    EXPECT_EQ(Bufferup, 4999);
    EXPECT_EQ(OKRA_Data.At(kDataDrawn), 4999);
}

// The overlay writes one image record per glyph, at size 0.5, with frame = character code - 32
// from the font in slot 99. Ninety loops at 60 a second complete a whole second, so the update
// counter reads about 60.
TEST_F(Screen, TheFrameRateOverlayShowsTheCounters) {
    Start();
    OKRA_Font = 99;
    OKRA_ImgD.At(99) = kFontFrames;
    OKRA_DebugMode = 1;
    app->draw = [] { SetCol(1, 2, 3); };
    host.RunLoops(90);
    std::string glyphs;
    for (int n = 0; n < Bufferup; ++n) {
        EXPECT_EQ(OKRA_Buffer.At(n * kRecord + kStyleSizeX), 0.5f);
        glyphs += static_cast<char>(OKRA_Buffer.At(n * kRecord + kRecFrame) + 32);
    }
    EXPECT_NEAR(OKRA_Data.At(kDataUpdates), 60, 2);
    auto count = [](int slot) { return std::to_string(static_cast<int>(OKRA_Data.At(slot))); };
    EXPECT_EQ(glyphs, "Update" + count(kDataUpdates) + "-Render" + count(kDataRenders) + "(" +
                          count(kDataDrawn) + "sprites)");
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleSizeX), 1) << "the style is reset after the overlay";
}

// The longer real side maps to 800 virtual pixels, or to 960 on an elongated shape, which also
// sets OKRA_iPhoneX. The shorter side follows from the scale and is truncated: 1000 / (2200 / 960)
// = 436.4 gives 436.
TEST_F(Screen, TheVirtualScreenFitsEachDeviceShape) {
    struct Case {
        int width, height;
        float scale;
        int w, h, elongated;
    };
    Start();
    for (Case c : {Case{640, 480, 0.8f, 800, 600, 0}, Case{1920, 1080, 2.4f, 800, 450, 0},
                   Case{1080, 1920, 2.4f, 450, 800, 0}, Case{1000, 2200, 2200 / 960.0f, 436, 960, 1},
                   Case{2200, 1000, 2200 / 960.0f, 960, 436, 1}}) {
        ResizeTo(c.width, c.height);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(RealW, c.width);
        EXPECT_EQ(RealH, c.height);
        EXPECT_FLOAT_EQ(OKRA_Scale, c.scale);
        EXPECT_EQ(jscrw, c.w);
        EXPECT_EQ(jscrh, c.h);
        EXPECT_EQ(OKRA_iPhoneX, c.elongated);
    }
}

// The virtual height follows the resize at once, but OKRA_Orientation changes only in the next
// loop.
TEST_F(Screen, PortraitOrientationShowsFromTheNextRender) {
    Start();
    ResizeTo(1920, 1080);
    ResizeTo(1080, 1920);
    EXPECT_EQ(jscrh, 800);
    EXPECT_EQ(OKRA_Orientation, 0);
    host.RunLoops(1);
    EXPECT_EQ(OKRA_Orientation, 1);
}

// A fixed width of 400 gives 1920 / 400 = 4.8. On the tall device the scale becomes 2, that is 500
// virtual pixels across. With OKRA_OptCred set, the fixed width is ignored and the tall device
// uses the plain 800 target: 2200 / 800 = 2.75.
TEST_F(Screen, AFixedWidthAndTheOptionsScreenOverrideTheScale) {
    Start();
    app->fixwidth = 400;
    ResizeTo(1920, 1080);
    EXPECT_FLOAT_EQ(OKRA_Scale, 4.8f);
    EXPECT_EQ(jscrw, 400);
    ResizeTo(1000, 2200);
    EXPECT_FLOAT_EQ(OKRA_Scale, 1000 / 500.0f) << "an elongated device widens the fixed width";
    OKRA_OptCred = 1;
    ResizeTo(1920, 1080);
    EXPECT_FLOAT_EQ(OKRA_Scale, 2.4f);
    ResizeTo(1000, 2200);
    EXPECT_FLOAT_EQ(OKRA_Scale, 2.75f) << "the options screen ignores the elongated target";
}

// A zero-size resize leaves the scale and the virtual screen as they were. The next real size
// computes them afresh.
TEST_F(Screen, AMinimisedWindowKeepsThePreviousVirtualScreen) {
    Start();
    ResizeTo(1920, 1080);
    ResizeTo(0, 0);
    EXPECT_FLOAT_EQ(OKRA_Scale, 2.4f);
    EXPECT_EQ(jscrw, 800);
    EXPECT_EQ(jscrh, 450);
    ResizeTo(640, 480);
    EXPECT_EQ(jscrh, 600);
}

// Slots 3 and 4 find only the game folder's strip, and slots 70 and 71 only the common folder's
// circle. The folder is removed after loading, yet slot 3 stays loaded. The width, height and
// frame tables are filled even when the load fails, as slot 70's frame count of 2 shows. The
// handle sits at half the 8-pixel width.
TEST_F(Screen, ImagesLoadFromTheGameFolderOrTheCommonFolder) {
    Start();
    SetGameNumber(900000 + static_cast<int>(getpid() % 90000));
    std::string folder = WriteGameStrip("strip", 8, 8, {0xFFFF0000u, 0xFF0000FFu});
    LoadImg(3, "strip", 8, 8, 2);
    LoadImg(70, "strip", 8, 8, 2);
    LoadImg(4, "circle", 512, 512, 1);
    LoadImg(71, "circle", 512, 512, 1);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(OKRA_Img.At(3));
    EXPECT_EQ(OKRA_Img.At(3)->Frames(), 2);
    EXPECT_EQ(OKRA_Img.At(3)->HandleX(), 4) << "centred handle";
    EXPECT_FALSE(OKRA_Img.At(70));
    EXPECT_FALSE(OKRA_Img.At(4));
    EXPECT_TRUE(OKRA_Img.At(71));
    EXPECT_EQ(OKRA_ImgD.At(70), 2);
    EXPECT_EQ(OKRA_ImgW.At(71), 512);
    EXPECT_EQ(OKRA_ImgH.At(3), 8);
}

}  // namespace
