// Every picture the game loads exists, decodes, and can be cut into the frames its loader asks for;
// the frames the game draws are not empty.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/tools/datafiles.h"

namespace {

struct Strip {
    const char* name;
    int frameW, frameH, frames;
    std::vector<int> drawn;  // frames the game draws; each must have ink
};

std::vector<int> Range(int from, int to) {
    std::vector<int> r;
    for (int i = from; i <= to; ++i) r.push_back(i);
    return r;
}

const std::vector<Strip>& Strips() {
    static const std::vector<Strip> strips = {
        {"common/bandwidth.png", 64, 64, 128, Range(1, 94)},
        {"common/OKRALogo.png", 1024, 1024, 1, {0}},
        {"common/OKRALogo.png", 32, 32, 1024, {}},  // the loading screen's pieces
        {"common/part-shapefull.png", 32, 32, 16, Range(0, 15)},
        {"common/parts_shape.png", 32, 32, 16, Range(0, 15)},
        {"common/parts_smoke.png", 32, 32, 16, Range(0, 15)},
        {"common/parts_cluster.png", 32, 32, 16, Range(0, 15)},
        {"common/parts_stars.png", 32, 32, 16, Range(0, 15)},
        {"common/icons.png", 128, 128, 16, {0, 1, 3, 6, 8, 9, 10, 11, 12, 13, 14}},
        {"common/circle.png", 256, 256, 4, Range(0, 3)},
        {"common/options.png", 68, 68, 49, {0, 1, 2, 3, 4, 5, 47, 48}},
        {"common/scoreboard.png", 256, 256, 1, {0}},
        {"545/BadgesA.png", 64, 64, 64, Range(0, 63)},
        {"545/logo.png", 1024, 512, 1, {0}},
        {"545/menu.png", 1024, 1024, 4, {0, 1, 2}},
        {"545/gfx.png", 20, 20, 36, {0, 1, 2, 3, 4, 6, 7, 8, 12, 13, 14, 18, 19, 20}},
        {"545/tiles.png", 20, 20, 36, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 13, 14, 15, 16, 19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30}},
        {"545/nme.png", 36, 36, 49, Range(0, 17)},
    };
    return strips;
}

class StripTest : public testing::TestWithParam<Strip> {};

TEST_P(StripTest, DecodesWithTheFramesTheLoaderCuts) {
    const Strip& s = GetParam();
    mkdata::Canvas picture = cctest::LoadPicture(s.name);
    ASSERT_GT(picture.Width(), 0) << s.name << " is missing or does not decode";
    // The loader reads frames left to right and wraps to the next row; every frame must lie inside.
    int columns = picture.Width() / s.frameW;
    ASSERT_GE(columns, 1) << s.name;
    int rows = (s.frames + columns - 1) / columns;
    EXPECT_LE(rows * s.frameH, picture.Height()) << s.name;
    // A one-frame strip covers the whole picture (the loader treats it as the full surface).
    if (s.frames == 1) {
        EXPECT_EQ(picture.Width(), s.frameW) << s.name;
        EXPECT_EQ(picture.Height(), s.frameH) << s.name;
    }
    for (int f : s.drawn) EXPECT_GT(cctest::InkedPixels(cctest::FrameOf(picture, s.frameW, s.frameH, f)), 0) << s.name << " frame " << f;
}

std::string NameOf(const char* file) {
    std::string name;
    for (const char* c = file; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Data, StripTest, testing::ValuesIn(Strips()), [](const auto& info) {
    return NameOf(info.param.name) + "_" + std::to_string(info.param.frames);
});

TEST(DefaultFont, NinetySixGlyphsSideBySideWithClearBorders) {
    mkdata::Canvas font = cctest::LoadPicture("lumen_font.png");
    ASSERT_GT(font.Width(), 0);
    ASSERT_EQ(font.Width() % 96, 0);
    int w = font.Width() / 96;
    for (int i = 0; i < 96; ++i) {
        mkdata::Canvas glyph = font.Crop(i * w, 0, w, font.Height());
        EXPECT_EQ(cctest::InkedPixels(glyph.Crop(0, 0, 1, glyph.Height())), 0) << "left border of glyph " << i;
        EXPECT_EQ(cctest::InkedPixels(glyph.Crop(w - 1, 0, 1, glyph.Height())), 0) << "right border of glyph " << i;
        bool printable = i + 32 > 32 && i + 32 < 127;
        EXPECT_EQ(cctest::InkedPixels(glyph) > 0, printable) << "character " << i + 32;
    }
}

TEST(ContactSheet, IsWritten) {
    mkdata::Canvas sheet = cctest::LoadPicture("contact-sheet.png");
    EXPECT_GT(sheet.Width(), 0);
}

}  // namespace
