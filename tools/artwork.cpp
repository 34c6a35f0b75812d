// The large pictures: the framework's logo (which the loading screen assembles from 32 x 32 pieces),
// the title "Crate Crawl" and the three layers of the menu backdrop. They are painted at a quarter of
// their size with the game's palette and sprites, then enlarged, so they share the game's chunky pixels.
#include <cmath>
#include <numbers>
#include <string_view>

#include "tools/generators.h"
#include "tools/palette.h"
#include "tools/pixelart.h"
#include "tools/sprites.h"
#include "tools/truetype.h"

namespace mkdata {
namespace {

using namespace pal;

// Every picture is painted at this fraction of its final size and enlarged when saved. A 256 x 256
// painting becomes 1024 x 1024.
constexpr int kEnlarge = 4;

// Crisp lettering: the glyph coverage cut at one half, filled with colour bands from top to bottom,
// outlined twice in ink and lifted off a drop shadow.
Canvas Lettering(const TrueTypeFont& face, std::string_view text, float cap, std::vector<Rgba> bands, Rgba shadow) {
    // The wanted cap height is divided by the cap height at size 1 to get the size to ask for. The
    // lower bound of 0.01 keeps a face that reports zero from causing a division by zero.
    Canvas mask = face.Text(text, cap / std::max(face.CapHeight(1.0f), 0.01f));
    // Both bounds start outside the valid range, so the first row with a pixel of alpha 128 or
    // more sets them. bottom stays -1 when no pixel reaches that level.
    int top = mask.Height(), bottom = -1;
    for (int y = 0; y < mask.Height(); ++y)
        for (int x = 0; x < mask.Width(); ++x)
            if (mask.Get(x, y).a >= 128) top = std::min(top, y), bottom = std::max(bottom, y);
    // An empty text, or a face that draws nothing, gives an empty canvas.
    if (bottom < 0) return {};
    constexpr int kPad = 4, kDrop = 3;
    // The inked rows, plus kPad on every side for the two outline rings, plus kDrop rows at the
    // bottom for the shadow.
    Canvas fill(mask.Width() + 2 * kPad, bottom - top + 1 + 2 * kPad + kDrop);
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < mask.Width(); ++x)
            if (mask.Get(x, y).a >= 128) {
                // The row's offset is scaled to the number of bands. With 10 rows and 3 bands,
                // rows 0-3 take band 0, rows 4-6 band 1 and rows 7-9 band 2. The index never
                // reaches the band count.
                size_t band = size_t((y - top) * int(bands.size()) / (bottom - top + 1));
                fill.Set(x + kPad, y - top + kPad, bands[band]);
            }
    // The first ring uses four neighbours. The second adds diagonals and only fills clear pixels,
    // so it grows around the first ring and gives an outline two pixels thick.
    fill.Outline(Ink);
    fill.Outline(Ink, true);
    Canvas out(fill.Width(), fill.Height());
    // Every non-clear pixel of the outlined fill is copied kDrop rows lower in the shadow colour.
    // The fill is then drawn over it, so only the shadow's lower edge shows.
    for (int y = 0; y < fill.Height(); ++y)
        for (int x = 0; x < fill.Width(); ++x)
            if (fill.Get(x, y).a) out.Set(x, y + kDrop, shadow);
    out.Draw(fill, 0, 0);
    return out;
}

// Halving in integers puts odd-sized art one pixel left of or above the true centre.
void DrawCentred(Canvas& c, const Canvas& art, int cx, int cy) { c.Draw(art, cx - art.Width() / 2, cy - art.Height() / 2); }

// ---------------------------------------------------------------- framework logo (256 x 256)

Canvas FrameworkLogo(const TrueTypeFont& face) {
    // Ellipses treat integer coordinates as pixel centres, so 127.5 is the exact horizontal middle
    // of a 256-wide canvas.
    Canvas c(256, 256);
    const float m = 127.5f;
    // Three discs drawn one inside another, each smaller than the last, leave an Ink rim, then a
    // Moss ring, around a Pine disc.
    c.FillCircle(m, 112, 100, Ink);
    c.FillCircle(m, 112, 96, Moss);
    c.FillCircle(m, 112, 88, Pine);
    // An okra pod cut across: a five-lobed star with a ring of seeds.
    auto lobes = [m](float scale) {
        std::vector<float> p;
        for (int i = 0; i < 60; ++i) {
            // 60 points 6 degrees apart. The radius is 62 plus or minus 12 and follows cos(5a),
            // which makes five lobes. At a = 0 the radius is 74 * scale and the point lies
            // straight above the centre, so one lobe points up.
            float a = i * 6 * std::numbers::pi_v<float> / 180, r = scale * (62 + 12 * std::cos(5 * a));
            p.push_back(m + r * std::sin(a));
            p.push_back(112 - r * std::cos(a));
        }
        return p;
    };
    c.FillPolygon(lobes(1), Leaf);
    c.FillPolygon(lobes(0.8f), Lime);
    c.FillCircle(m, 112, 18, Leaf);
    for (int i = 0; i < 5; ++i) {
        // The seeds sit at 36-degree offsets from the lobes, so one falls between each pair, 34
        // pixels from the centre. A small Mist spot up and to the left of each seed serves as its
        // highlight.
        float a = (i * 72 + 36) * std::numbers::pi_v<float> / 180;
        c.FillEllipse(m + 34 * std::sin(a), 112 - 34 * std::cos(a), 7, 7, White);
        c.FillEllipse(m + 34 * std::sin(a) - 2, 112 - 34 * std::cos(a) - 2, 2.5f, 2.5f, Mist);
    }
    // Comes after every shape, so the ring of Ink surrounds the whole drawing.
    c.Outline(Ink);
    Canvas word = Lettering(face, "okra", 46, {White, Mist, Ash}, Night);
    // An Ink-framed crimson plate with a red stripe along its top. The plate spans rows 186 to
    // 243, so the word is centred on it at row 214.
    c.FillRect(30, 186, 196, 58, Ink);
    c.FillRect(33, 189, 190, 52, Crimson);
    c.FillRect(33, 189, 190, 6, Red);
    DrawCentred(c, word, 128, 214);
    return c;
}

// ---------------------------------------------------------------- title (256 x 128)

Canvas Title(const TrueTypeFont& face) {
    Canvas c(256, 128);
    const std::vector<Rgba> gold = {White, Gold, Gold, Amber, Amber, Orange};
    Canvas crate = Lettering(face, "Crate", 44, gold, Brick);
    Canvas crawl = Lettering(face, "Crawl", 44, gold, Brick);
    // The two words are shifted left and right of the middle and stacked, leaving space for the
    // sprites at the top right and the left.
    DrawCentred(c, crate, 104, 36);
    DrawCentred(c, crawl, 150, 88);
    c.Draw(CrateSprite(false).Scaled(3), 198, 8);
    c.Draw(MonsterSprite(1, 0).Scaled(3), 8, 62);
    return c;
}

// ---------------------------------------------------------------- menu backdrop layers (256 x 256)

Canvas Darkened(Canvas c) {
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) c.Set(x, y, Darker(c.Get(x, y)));
    return c;
}

// Reads the pattern at canvas coordinates modulo its size, as if it were tiled from the canvas
// origin. Separate calls, such as the two pillar columns, therefore continue one tiling instead of
// each starting afresh.
void Tiled(Canvas& c, const Canvas& pattern, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) c.Set(x, y, pattern.Wrapped(x, y));
}

void Torch(Canvas& c, int x, int y) {
    c.FillRect(x - 2, y, 5, 12, Bark);
    c.FillRect(x - 4, y, 9, 3, Ash);
    c.FillPolygon({float(x) - 5, float(y), float(x), float(y) - 16, float(x) + 5, float(y)}, Orange);
    c.FillPolygon({float(x) - 3, float(y), float(x), float(y) - 10, float(x) + 3, float(y)}, Gold);
    // The low alpha of 40 lets the halo tint the wall instead of covering it.
    c.FillCircle(x, y - 11, 14, Amber.WithAlpha(40));
}

Canvas Ceiling() {
    Canvas c(256, 256);
    Canvas bricks = Darkened(WallPattern(0));
    Tiled(c, bricks, 0, 0, 256, 76);
    // A ragged fringe under the bricks: each 8-pixel column is 2 rows tall plus an amount taken
    // from Hash of its x.
    for (int x = 0; x < 256; x += 8) c.FillRect(x, 76, 8, 2 + int(Hash(x, 0, 90) * 5), Maroon);
    // Runs before the banners and chains are drawn, so only the bricks and fringe get the ink
    // edge.
    c.Outline(Ink);
    for (int i = 0; i < 3; ++i) {  // banners
        // Banners sit at x = 48, 128 and 208. The middle one (i = 1) is 56 long; the others are
        // 44.
        int x = 48 + i * 80, len = 44 + (i % 2) * 12;
        c.FillRect(x - 14, 74, 28, 4, Bark);
        // A five-point shape: the bottom centre point is 8 pixels higher than the bottom corners,
        // which cuts a V-shaped notch.
        c.FillPolygon({float(x) - 12, 78, float(x) + 12, 78, float(x) + 12, float(78 + len), float(x),
                       float(70 + len), float(x) - 12, float(78 + len)},
                      Crimson);
        c.FillRect(x - 12, 78, 3, len, Red);
        c.FillPolygon({float(x), 86, float(x) + 6, 96, float(x), 106, float(x) - 6, 96}, Gold);
    }
    for (int x : {88, 168}) {  // chains
        // Links 3 x 4 in size, one every 4 rows from 78 to 110, ending in a stone weight at row
        // 112.
        for (int y = 78; y < 112; y += 4) c.FrameRect(x - 1, y, 3, 4, Ash);
        c.FillRect(x - 4, 112, 9, 6, Stone);
    }
    return c;
}

Canvas Pillars() {
    Canvas c(256, 256);
    Canvas stone = Darkened(WallPattern(1));
    Tiled(c, stone, 0, 0, 34, 256);
    Tiled(c, stone, 222, 0, 34, 256);
    c.FillRect(34, 0, 3, 256, Night), c.FillRect(219, 0, 3, 256, Night);
    c.Outline(Ink);
    Torch(c, 48, 130);
    Torch(c, 208, 130);
    return c;
}

Canvas Floor() {
    Canvas c(256, 256);
    Canvas tiles = FloorPattern(0, 1);
    Tiled(c, tiles, 0, 190, 256, 66);
    // A stone ledge across rows 188 to 190. Its last row covers the top row of the floor tiles.
    c.FillRect(0, 188, 256, 3, Stone);
    c.Outline(Ink);
    // A pile of crates on the left, the hero facing the monsters on the right.
    for (auto [x, y] : {std::pair{14, 160}, {48, 160}, {31, 130}}) c.Draw(CrateSprite(false).Scaled(2), x, y);
    c.Draw(CrateSprite(true).Scaled(2), 70, 130);
    c.Draw(HeroSprite(1, 1).Scaled(2), 98, 152);
    c.Draw(MonsterSprite(6, 1).Scaled(2), 146, 154);
    c.Draw(MonsterSprite(9, 0).Scaled(2), 180, 154);
    c.Draw(MonsterSprite(1, 0).Scaled(2), 216, 156);
    return c;
}

// A single frame the size of the whole enlarged picture, so the saved surface is exactly the art.
void Save(DataWriter& out, const char* name, const Canvas& art) {
    Sheet sheet(art.Width() * kEnlarge, art.Height() * kEnlarge, 1, 1);
    sheet.Put(0, art.Scaled(kEnlarge));
    out.Picture(name, sheet);
}

}  // namespace

// Without a readable font, one failure is recorded and nothing is drawn or written.
void MakeArtwork(DataWriter& out, const FontFiles& fonts) {
    TrueTypeFont face(fonts.gameFace);
    if (!face.Valid()) {
        out.Fail("cannot read the font " + fonts.gameFace);
        return;
    }
    Save(out, "common/OKRALogo.png", FrameworkLogo(face));
    Save(out, "545/logo.png", Title(face));
    // Four 1024-pixel frames in 2 columns make a 2048 x 2048 picture. Frames 0 to 2 are ceiling,
    // floor and pillars; frame 3 is left clear.
    Sheet menu(1024, 1024, 4, 2);
    menu.Put(0, Ceiling().Scaled(kEnlarge));
    menu.Put(1, Floor().Scaled(kEnlarge));
    menu.Put(2, Pillars().Scaled(kEnlarge));
    out.Picture("545/menu.png", menu);
}

}  // namespace mkdata
