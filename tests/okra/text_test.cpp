// Text layout read from the glyph records it appends: positions and the returned x for each alignment,
// sizes, rotation, waves, line breaks, off-screen glyphs, codes without widths, button glyphs under each
// control method; rstr; and the real font strip drawn to pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "std/math.h"
#include "tests/okra/okra_fixture.h"

using namespace okra;

namespace {

// Image slot the tests put the font in; slot 65 is not used here, as it spaces glyphs widely (see
// the slot-65 test).
constexpr int kFont = 99;

// One appended draw record, reduced to the position and frame the layout chose.
struct Glyph {
    float x, y;
    int frame;
};

class TextLayout : public OkraFixture {
protected:
    // Gives the font slot kFontFrames frames before any Text call, then starts from an empty draw
    // list.
    void SetUp() override {
        OkraFixture::SetUp();
        OKRA_Font = kFont;
        OKRA_ImgD.At(kFont) = kFontFrames;
        ResetDraw();
    }
    // Reads the first Sprtup records of OKRA_Draw, each kRecord floats apart, and checks every one
    // is an image record of the current font; a failed check is reported but the record is still
    // collected.
    static std::vector<Glyph> Glyphs() {
        std::vector<Glyph> out;
        for (int n = 0; n < Sprtup; ++n) {
            const float* r = &OKRA_Draw.At(n * kRecord);
            EXPECT_EQ(r[kRecKind], kKindImage);
            EXPECT_EQ(r[kRecImage], OKRA_Font);
            out.push_back({r[kRecX], r[kRecY], static_cast<int>(r[kRecFrame])});
        }
        return out;
    }
    // Lays `text` out afresh and returns its glyphs; `x` gets Text's result.
    static std::vector<Glyph> Lay(const String& text, int& x, float fc = 0, float fcy = 0, float fx = 100,
                                  float fy = 50) {
        // Zeroing Sprtup drops earlier records, so only this call's glyphs are read back.
        Sprtup = 0;
        // The two trailing zeros leave the wave off; the wave test passes a phase and height there
        // instead.
        x = Text(fx, fy, text, fc, fcy, 0, 0);
        return Glyphs();
    }
};

// Builds the button escape unit followed by one letter, zero-terminated for the String
// constructor.
String WithEscape(char letter) {
    const char16_t units[] = {static_cast<char16_t>(kButtonEscape), static_cast<char16_t>(letter), 0};
    return String(units);
}

TEST_F(TextLayout, WithoutAFontNothingIsDrawnAndTheResultIsZero) {
    OKRA_Font = 0;
    EXPECT_EQ(Text(100, 50, "Hello"), 0);
    EXPECT_EQ(Sprtup, 0);
}

// From 100 the prefixed space advances 24, so A sits at 124; y is 50 plus 22 with no vertical
// alignment; the frame is the code less 32 (65 - 32 = 33); the returned 146 adds A's 22.
TEST_F(TextLayout, OneLetterSitsAfterThePrefixedSpace) {
    int x = 0;
    std::vector<Glyph> g = Lay("A", x);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_FLOAT_EQ(g[0].x, 124);
    EXPECT_FLOAT_EQ(g[0].y, 72);
    EXPECT_EQ(g[0].frame, 33);
    EXPECT_EQ(x, 146);
}

TEST_F(TextLayout, AlignmentMovesTheStartByTheMeasuredWidthAndTheLineHeight) {
    struct Case {
        float fc, fcy, firstX, y;
        int returned;
    };
    // " AB" is measured without its last character: 24 + 22 = 46.
    for (Case c : {Case{0, 0, 124, 72, 168}, Case{1, 0, 101, 72, 145}, Case{2, 0, 78, 72, 122},
                   Case{0, 1, 124, 50, 168}, Case{0, 2, 124, 28, 168}, Case{0.5f, 0.5f, 112.5f, 61, 156}}) {
        // The start moves left by fc × 23, half of 46: fc 1 gives 124 - 23 = 101, fc 2 gives 78,
        // fc 0.5 gives 112.5; fcy lifts y by 22 per unit, so 72, 50, 28, and 61 at 0.5; the
        // returned x moves with the start.
        SCOPED_TRACE(std::to_string(c.fc) + " " + std::to_string(c.fcy));
        int x = 0;
        std::vector<Glyph> g = Lay("AB", x, c.fc, c.fcy);
        ASSERT_EQ(g.size(), 2u);
        EXPECT_FLOAT_EQ(g[0].x, c.firstX);
        EXPECT_FLOAT_EQ(g[1].x, c.firstX + 22);
        EXPECT_FLOAT_EQ(g[0].y, c.y);
        EXPECT_EQ(x, c.returned);
    }
    int x = 0;
    // For "A" only the space, 24, is measured, so centring gives 124 - 12 = 112.
    EXPECT_FLOAT_EQ(Lay("A", x, 1)[0].x, 112) << "a centred letter is measured by the space alone";
}

TEST_F(TextLayout, WidthsComeFromTheTableAndScaleWithTheSize) {
    SetSize(2);
    int x = 0;
    std::vector<Glyph> g = Lay("il*", x);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_FLOAT_EQ(g[0].x, 148);
    EXPECT_FLOAT_EQ(g[0].y, 94);
    EXPECT_FLOAT_EQ(g[1].x, 148 + 22);
    EXPECT_FLOAT_EQ(g[2].x, 148 + 22 + 18);
    EXPECT_EQ(x, 148 + 22 + 18 + 46);
}

TEST_F(TextLayout, SpacesAndHighCodesAdvanceWithoutDrawing) {
    // Units 150 and 200 lie beyond the printable range the width table covers.
    const char16_t units[] = {u'A', u' ', 150, 200, u'B', 0};
    int x = 0;
    std::vector<Glyph> g = Lay(String(units), x);
    ASSERT_EQ(g.size(), 3u);
    // Code 150 draws frame 150 - 32 at 170 and code 200 draws nothing; each advances 28, so B
    // lands 56 after the first.
    EXPECT_FLOAT_EQ(g[1].x, 124 + 22 + 24);
    EXPECT_EQ(g[1].frame, 118) << "code 150 has no width entry but a glyph";
    EXPECT_FLOAT_EQ(g[2].x, 124 + 22 + 24 + 28 + 28);
    EXPECT_EQ(g[2].frame, 34);
}

TEST_F(TextLayout, GlyphsOffTheWidenedScreenAreSkippedButAdvance) {
    int x = 0;
    // From 900 the glyphs fall at 924, 946 and 968; only 924 is below 928, yet the returned 990
    // counts all three advances.
    std::vector<Glyph> g = Lay("ABC", x, 0, 0, 900);
    ASSERT_EQ(g.size(), 1u) << "only A lies left of 800 + 128";
    EXPECT_FLOAT_EQ(g[0].x, 924);
    EXPECT_EQ(x, 990);
    // From -180 they fall at -156, -134 and -112; only C, at -112, is right of -128.
    g = Lay("ABC", x, 0, 0, -180);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].frame, 35);
}

TEST_F(TextLayout, BackslashNBreaksTheLineAndALoneBackslashIsAGlyph) {
    int x = 0;
    // The backslash and n are two literal characters here, not a newline.
    std::vector<Glyph> g = Lay("A\\nB", x);
    ASSERT_EQ(g.size(), 2u);
    // After the break the next glyph sits at 138 and 38 lower; the returned x is taken on the last
    // line, 138 + 22.
    EXPECT_FLOAT_EQ(g[1].x, 100 + 38);
    EXPECT_NEAR(g[1].y, 72 + 38, 1e-4);
    EXPECT_EQ(x, 138 + 22);
    g = Lay("A\\nB\\nC", x);
    EXPECT_NEAR(g[2].y, 72 + 76, 1e-4);
    // A backslash not followed by n is drawn as its own glyph.
    g = Lay("A\\B", x);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[1].frame, '\\' - 32);
    g = Lay("A\\", x);
    ASSERT_EQ(g.size(), 2u) << "a text may end with a backslash";
}

TEST_F(TextLayout, RotationTurnsTheBaseline) {
    SetRot(90);
    int x = 0;
    std::vector<Glyph> g = Lay("AB", x);
    ASSERT_EQ(g.size(), 2u);
    // Across: 22 along sin(-90); along: the vertical step is 21 + adjustment, 17 for the space, 15 for A.
    EXPECT_NEAR(g[0].x, 122, 1e-3);
    EXPECT_NEAR(g[0].y, 33, 1e-3);
    EXPECT_NEAR(g[1].x, 122, 1e-3);
    EXPECT_NEAR(g[1].y, 18, 1e-3);
    // At 90 degrees every advance is vertical, so the returned x stays at 122.
    EXPECT_EQ(x, 122);
}

TEST_F(TextLayout, AWaveLiftsEachGlyphBySinOfItsPosition) {
    Sprtup = 0;
    // The sixth argument is the wave's phase and the seventh its height.
    Text(100, 50, "AB", 0, 0, 90, 10);
    std::vector<Glyph> g = Glyphs();
    ASSERT_EQ(g.size(), 2u);
    // Each glyph uses its own layout x: for A at 124 the phase is 90 + 62.
    EXPECT_NEAR(g[0].y, 72 + 10 * lumen::math::Sin(90 + 124 * 0.5f), 1e-4);
    EXPECT_NEAR(g[1].y, 72 + 10 * lumen::math::Sin(90 + 146 * 0.5f), 1e-4);
}

TEST_F(TextLayout, AFontInSlotSixtyFiveSpacesItsGlyphsWidely) {
    OKRA_Font = 65;
    OKRA_ImgD.At(65) = kFontFrames;
    int x = 0;
    std::vector<Glyph> g = Lay("AB", x, 2);
    ASSERT_EQ(g.size(), 2u);
    // At fc 2 the start moves left by 128, and each glyph, the space included, then advances 60.
    EXPECT_FLOAT_EQ(g[0].x, 100 - 128 + 60);
    EXPECT_FLOAT_EQ(g[1].x, 100 - 128 + 120);
}

TEST_F(TextLayout, ButtonGlyphsFollowTheControlMethod) {
    Start();
    struct Case {
        int method;
        double clock;  // seconds; Millisecs mod 500 decides the blink
        char letter;
        int frame;
    };
    for (Case c :
         {Case{0, 10.0, 'J', 112}, Case{0, 10.0, 'Q', 118}, Case{0, 10.0, 'X', 104}, Case{1, 10.0, 'J', 109},
          Case{1, 10.3, 'J', 96}, Case{1, 10.1, 'U', 110}, Case{1, 10.1, 'W', 104}, Case{1, 10.1, 'Q', 102},
          Case{2, 10.1, 'D', 108}, Case{2, 10.1, 'I', 99}}) {
        SCOPED_TRACE(std::string(1, c.letter) + " method " + std::to_string(c.method));
        // KeyPadMouse picks the control method and host.clock the blink; under method 1, J gives
        // frame 109 at 10.0 s and 96 at 10.3 s, while the glyph itself stays at 124.
        KeyPadMouse = c.method;
        host.clock = c.clock;
        int x = 0;
        std::vector<Glyph> g = Lay(WithEscape(c.letter) + "A", x);
        ASSERT_EQ(g.size(), 2u);
        EXPECT_EQ(g[0].frame, c.frame);
        EXPECT_FLOAT_EQ(g[0].x, 124);
        EXPECT_FLOAT_EQ(g[1].x, 124 + 56) << "a button advances 56";
    }
    int x = 0;
    // A lone button at fc 2 moves the start left by 54, the space's 24 plus the button measured as
    // 30, so the button sits at 100 - 54 + 24.
    std::vector<Glyph> g = Lay(WithEscape('J'), x, 2);
    EXPECT_FLOAT_EQ(g[0].x, 100 - 54 + 24) << "measured as 30";
    // A string of the escape unit alone, with no letter after it.
    g = Lay(String(std::u16string(1, static_cast<char16_t>(kButtonEscape)).c_str()), x);
    EXPECT_TRUE(g.empty()) << "an escape at the end draws nothing";
}

TEST(Rstr, RightJustifiesInAFixedWidth) {
    struct Case {
        const char* text;
        int width;
        const char* pad;
        const char* result;
    };
    for (Case c : {Case{"42", 5, "0", "00042"}, Case{"123456", 3, " ", "456"}, Case{"7", 3, " ", "  7"},
                   Case{"abc", 0, "x", ""}, Case{"ab", 4, "xy", "xyab"}}) {
        // Longer text keeps its last characters ("123456" in 3 gives "456"), width 0 gives an
        // empty result, and the pad "xy" fills width 4 as "xyab".
        EXPECT_EQ(rstr(c.text, c.width, c.pad).ToUtf8(), c.result) << c.text << " " << c.width;
    }
    // With width 100 the result is 26 characters: 24 pads before "ab", not 98.
    EXPECT_EQ(rstr("ab", 100, "x").ToUtf8(), std::string(24, 'x') + "ab") << "the whole padded text";
}

class TextPixels : public OkraRenderFixture {};

TEST_F(TextPixels, TheFontStripDrawsGlyphsWhereTheLayoutPutsThem) {
    app->fixwidth = 640;
    Start();
    LoadFont(kFont, "bandwidth");
    ASSERT_TRUE(OKRA_Img.At(kFont));
    EXPECT_EQ(OKRA_ImgD.At(kFont), kFontFrames);
    // Loading the font sets the frame count but leaves the width entry at 0.
    EXPECT_EQ(OKRA_ImgW.At(kFont), 0) << "the frame size entries are left alone";
    NxFrame f = Frame([] {
        // These rectangles lie off the 640-wide frame, so they light no pixel.
        for (int i = 0; i < 16; ++i) Rect(-50, -50, 1, 1);
        SetCol(255, 255, 0);
        Text(100, 50, "H");
    });
    f.SavePng(testing::TempDir() + "okra-text.png");
    auto litIn = [&](int x0, int y0, int x1, int y1) {
        int lit = 0;
        for (int y = y0; y < y1; ++y) {
            // Counts pixels with any bit set in the 0xFFFF00 mask, where the yellow colour set
            // above shows.
            for (int x = x0; x < x1; ++x) lit += (f.At(x, y) & 0xFFFF00u) != 0;
        }
        return lit;
    };
    // More than 100 lit pixels in the 28 by 40 box around (124, 72), where the layout puts H.
    EXPECT_GT(litIn(124 - 14, 72 - 20, 124 + 14, 72 + 20), 100) << "the H around its centre (124, 72)";
    // Nothing is lit above row 20, right of column 160 or below row 110.
    EXPECT_EQ(litIn(0, 0, 640, 20), 0);
    EXPECT_EQ(litIn(160, 0, 640, 480), 0);
    EXPECT_EQ(litIn(0, 110, 640, 480), 0);
}

}  // namespace
