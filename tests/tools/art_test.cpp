// The art direction, checked where a machine can: one palette for the sprites, tiles that repeat
// without seams at the game's 16-pixel spacing, and nine monsters that differ in shape and colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tests/tools/datafiles.h"
#include "tools/palette.h"

namespace {

using mkdata::Canvas;
using mkdata::Rgba;

// Tiles are 20 pixels square but laid 16 apart, so neighbours overlap by 4 pixels.
constexpr int kTile = 20, kSpacing = 16;

// Pictures the game lays edge to edge at a spacing smaller than the frame: the overlap must show the
// same pixels from either side.
struct Repeating {
    const char* name;
    int frameSize, spacing;
    bool opaque;  // floors and walls cover their cell completely
    std::vector<int> frames;
};

TEST(Tiling, RepeatingPicturesOverlapSeamlessly) {
    const Repeating cases[] = {
        {"545/tiles.png", kTile, kSpacing, true, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 13, 14, 15, 16, 19, 20, 21, 22}},
        {"common/options.png", 68, 64, false, {48}},  // the drifting background of the options screen
    };
    for (const Repeating& r : cases) {
        Canvas strip = cctest::LoadPicture(r.name);
        ASSERT_GT(strip.Width(), 0) << r.name;
        for (int frame : r.frames) {
            Canvas t = cctest::FrameOf(strip, r.frameSize, r.frameSize, frame);
            for (int y = 0; y < r.frameSize; ++y)
                for (int x = 0; x < r.frameSize; ++x) {
                    if (r.opaque) {
                        ASSERT_EQ(t.Get(x, y).a, 255) << r.name << " frame " << frame << " has a hole at " << x << "," << y;
                    }
                    // Each pixel must equal the one a spacing away: with 20 and 16 that compares
                    // columns 0..3 with 16..19, the strip two neighbouring tiles share, and rows
                    // alike.
                    if (x + r.spacing < r.frameSize) {
                        ASSERT_EQ(t.Get(x, y), t.Get(x + r.spacing, y)) << r.name << " frame " << frame;
                    }
                    if (y + r.spacing < r.frameSize) {
                        ASSERT_EQ(t.Get(x, y), t.Get(x, y + r.spacing)) << r.name << " frame " << frame;
                    }
                }
        }
    }
}

TEST(Tiles, EachWallStyleAndFloorIsItsOwn) {
    Canvas tiles = cctest::LoadPicture("545/tiles.png");
    std::vector<int> frames = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 13, 14, 15, 16, 19, 20, 21, 22};
    // Every pair among the 18 frames, 18 * 17 / 2 = 153 comparisons, must differ somewhere.
    for (size_t a = 0; a < frames.size(); ++a)
        for (size_t b = a + 1; b < frames.size(); ++b)
            EXPECT_NE(cctest::FrameOf(tiles, kTile, kTile, frames[a]).Pixels(),
                      cctest::FrameOf(tiles, kTile, kTile, frames[b]).Pixels())
                << frames[a] << " and " << frames[b];
}

// Average brightness of the opaque pixels: walls must stand out from every floor.
double Brightness(const Canvas& c) {
    double sum = 0;
    for (Rgba p : c.Pixels()) sum += 0.3 * p.r + 0.59 * p.g + 0.11 * p.b;
    return sum / double(c.Pixels().size());
}

TEST(Tiles, WallsAreBrighterThanEveryFloor) {
    Canvas tiles = cctest::LoadPicture("545/tiles.png");
    double brightestFloor = 0;
    for (int frame : {7, 8, 9, 10, 13, 14, 15, 16, 19, 20, 21, 22})
        brightestFloor = std::max(brightestFloor, Brightness(cctest::FrameOf(tiles, kTile, kTile, frame)));
    // Each wall frame 0..5 must beat the brightest floor by more than 10 on the 0..255 luma scale.
    for (int wall = 0; wall < 6; ++wall)
        EXPECT_GT(Brightness(cctest::FrameOf(tiles, kTile, kTile, wall)), brightestFloor + 10) << "wall " << wall;
}

TEST(Palette, SpritesUseOnlyPaletteColours) {
    std::set<uint32_t> palette;
    // Colours are packed as 0xRRGGBB so the set compares them without alpha.
    for (Rgba p : mkdata::kPalette) palette.insert(p.r << 16 | p.g << 8 | p.b);
    for (const char* name : {"545/gfx.png", "545/tiles.png", "545/nme.png"}) {
        Canvas c = cctest::LoadPicture(name);
        ASSERT_GT(c.Width(), 0) << name;
        int foreign = 0;
        // Only fully opaque pixels are checked; partly transparent ones may hold any colour.
        for (Rgba p : c.Pixels())
            if (p.a == 255 && !palette.count(p.r << 16 | p.g << 8 | p.b)) ++foreign;
        EXPECT_EQ(foreign, 0) << name;
    }
}

struct Look {
    // One flag per pixel, row by row, true where the pixel is not fully transparent.
    std::vector<bool> shape;
    uint32_t colour = 0;  // the most common colour other than the outline
};

Look LookOf(const Canvas& frame) {
    Look l;
    std::map<uint32_t, int> counts;
    for (Rgba p : frame.Pixels()) {
        l.shape.push_back(p.a > 0);
        if (p.a > 0 && !(p == mkdata::pal::Ink)) ++counts[p.r << 16 | p.g << 8 | p.b];
    }
    // On a tie the lowest packed colour wins, as the map is ordered by key and max_element keeps
    // the first maximum.
    l.colour = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    return l;
}

TEST(Monsters, NineKindsDifferInShapeAndColour) {
    Canvas nme = cctest::LoadPicture("545/nme.png");
    ASSERT_GT(nme.Width(), 0);
    std::vector<Look> looks;
    for (int kind = 1; kind <= 9; ++kind) {
        // Each kind has two 36-pixel frames in a row in the strip: kind k uses 2(k-1) and
        // 2(k-1)+1, so kind 3 uses frames 4 and 5.
        Look a = LookOf(cctest::FrameOf(nme, 36, 36, 2 * (kind - 1)));
        Look b = LookOf(cctest::FrameOf(nme, 36, 36, 2 * (kind - 1) + 1));
        // The two animation frames must differ in silhouette, not only in colour.
        EXPECT_NE(a.shape, b.shape) << "kind " << kind << " has no animation";
        looks.push_back(a);
    }
    for (size_t i = 0; i < looks.size(); ++i)
        for (size_t j = i + 1; j < looks.size(); ++j) {
            // Overlap is pixels opaque in both over pixels opaque in either; 700 shared of 1000
            // gives 0.7 and passes, 0.8 or more counts as one silhouette.
            int both = 0, either = 0;
            for (size_t p = 0; p < looks[i].shape.size(); ++p)
                both += looks[i].shape[p] && looks[j].shape[p], either += looks[i].shape[p] || looks[j].shape[p];
            EXPECT_LT(double(both) / either, 0.8) << "kinds " << i + 1 << " and " << j + 1 << " share a silhouette";
            EXPECT_NE(looks[i].colour, looks[j].colour) << "kinds " << i + 1 << " and " << j + 1 << " share a colour";
        }
}

}  // namespace
