// The game font: white glyphs with a dark outline, each inside the advance box that the framework's
// width table gives it, and the controller button glyphs.
#include <gtest/gtest.h>

#include "tests/tools/datafiles.h"
#include "tools/generators.h"

namespace {

using mkdata::Canvas;

constexpr int kCell = 64;
constexpr int kBoxLeft = 32 - 11;  // the advance box of every glyph starts here in its frame

bool White(mkdata::Rgba p) { return p.a > 200 && p.r > 200 && p.g > 200 && p.b > 200; }

class GameFont : public testing::Test {
protected:
    static void SetUpTestSuite() { strip = new Canvas(cctest::LoadPicture("common/bandwidth.png")); }
    static void TearDownTestSuite() { delete strip; }
    Canvas Frame(int code) const { return cctest::FrameOf(*strip, kCell, kCell, code - 32); }
    static Canvas* strip;
};
Canvas* GameFont::strip = nullptr;

TEST(GameFontWidths, FollowTheFrameworkTable) {
    struct Case {
        char c;
        int width;
    };
    for (Case k : {Case{' ', 24}, {'!', 9}, {'.', 9}, {'l', 9}, {'|', 9}, {'`', 9}, {'i', 11}, {'(', 15}, {']', 15},
                   {'"', 17}, {'j', 18}, {'{', 18}, {'*', 23}, {'A', 22}, {'m', 22}, {'~', 22}, {'0', 22}})
        EXPECT_EQ(mkdata::GameFontAdvance(k.c), k.width) << k.c;
    EXPECT_EQ(mkdata::GameFontAdvance(127), 0);
    EXPECT_EQ(mkdata::GameFontAdvance(141), 0);
}

TEST_F(GameFont, EveryPrintableCharacterHasWhiteInkInsideItsAdvance) {
    ASSERT_GT(strip->Width(), 0);
    for (int code = 33; code <= 126; ++code) {
        Canvas g = Frame(code);
        int left = kCell, right = -1, white = 0;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x)
                if (White(g.Get(x, y))) left = std::min(left, x), right = std::max(right, x), ++white;
        ASSERT_GT(white, 4) << "character " << char(code) << " has no ink";
        // Neighbouring glyphs are placed one advance apart: white ink that stays in the box never overlaps.
        EXPECT_GE(left, kBoxLeft) << char(code);
        EXPECT_LT(right, kBoxLeft + mkdata::GameFontAdvance(code)) << char(code);
    }
}

TEST_F(GameFont, WhiteInkIsOutlinedInDarkEverywhere) {
    for (int code = 33; code <= 126; ++code) {
        Canvas g = Frame(code);
        int dark = 0;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                auto p = g.Get(x, y);
                if (p.a > 200 && p.r < 60 && p.g < 60 && p.b < 60) ++dark;
                if (!White(p)) continue;
                // No white pixel touches the transparent background.
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                    ASSERT_GT(g.Get(x + dx, y + dy).a, 0) << char(code) << " at " << x << "," << y;
            }
        EXPECT_GT(dark, 10) << char(code);
    }
}

TEST_F(GameFont, ButtonGlyphsForPadAndKeyboard) {
    // 96..108 gamepad controls, 109 and 110 their pressed look; 112..126 the keyboard versions.
    for (int frame = 96; frame <= 126; ++frame) {
        if (frame == 111) continue;
        EXPECT_GT(cctest::InkedPixels(cctest::FrameOf(*strip, kCell, kCell, frame)), 200) << "frame " << frame;
    }
    // The pad and keyboard glyphs of one control differ, and so do the four d-pad directions.
    for (int frame = 96; frame <= 108; ++frame)
        EXPECT_NE(cctest::FrameOf(*strip, kCell, kCell, frame).Pixels(),
                  cctest::FrameOf(*strip, kCell, kCell, frame + 16).Pixels())
            << frame;
    for (int a = 105; a <= 108; ++a)
        for (int b = a + 1; b <= 108; ++b)
            EXPECT_NE(cctest::FrameOf(*strip, kCell, kCell, a).Pixels(), cctest::FrameOf(*strip, kCell, kCell, b).Pixels());
}

}  // namespace
