// The game's sprites: the hero and his shots (gfx), the level tiles (tiles) and the nine monsters (nme).
// Tiles are 20 x 20 but the game places them 16 pixels apart (drawn twice as large, 32 apart), so walls
// and floors are 16-pixel patterns wrapped into the frame: neighbours overlap with identical pixels.
#include <cmath>
#include <functional>

#include "tools/generators.h"
#include "tools/palette.h"
#include "tools/pixelart.h"
#include "tools/sprites.h"

namespace mkdata {
namespace {

using namespace pal;

constexpr int kTile = 20;     // tile and hero frame size
constexpr int kPattern = 16;  // tile spacing in tile pixels
constexpr int kMonster = 36;  // monster frame size; monsters are drawn at 18 x 18 and doubled

// ---------------------------------------------------------------- hero

const std::map<char, Rgba> kHeroLegend = {
    {'o', Ink},   {'h', Orange}, {'H', Rust}, {'y', Amber}, {'s', Tan},  {'S', Wood}, {'k', Ink},
    {'B', Blue},  {'L', Sky},    {'D', Deep}, {'g', Gold},  {'p', Slate}, {'P', Night}, {'f', Bark},
    {'w', Wood},  {'W', Tan},    {'m', Ash}};

// Upper bodies (rows 0..13) of the three drawn views; legs (rows 14..18) come per walk frame.
Canvas HeroTop(int view) {
    // Each view is 14 rows of 20 characters. '.' is not in kHeroLegend, so those pixels stay as
    // the blank canvas left them. Any view other than 0 or 1 gets the front view.
    switch (view) {
        case 0:  // facing up: the back of the head and the backpack
            return FromRows({"....................", "......oooooooo......", ".....ohyyhhhhho.....",
                             "....ohyhhhhhhhho....", "....ohhhhhhhhhHo....", "....ohhhhhhhhhHo....",
                             "....ohHhhhhhhHHo....", "....oHhHhhhhHhHo....", ".....oHHHHHHHHo.....",
                             "....oowwwwwwwwoo....", "...oLoWwwwwwwwoDo...", "...oLowwwwwwwwoDo...",
                             "...osoggggggggoso...", "....oppppppppppo...."},
                            kHeroLegend);
        case 1:  // facing right, blaster forward
            return FromRows({"....................", ".......oooooo.......", "......ohyyhhho......",
                             ".....ohyhhhhhho.....", ".....ohhhhhhhhho....", ".....ohhhhHsssso....",
                             ".....ohhhHsssksso...", ".....oHhhHsssssso...", "......oHHoSssssSo...",
                             "......ooLBBBBBDoo...", ".....owoLBBBBBDDo...", ".....owoLBBBBssmmmo.",
                             ".....owogggggoooo...", "......opppppppo....."},
                            kHeroLegend);
        default:  // facing down
            return FromRows({"....................", "......oooooooo......", ".....ohyyhhhhho.....",
                             "....ohyhhhhhhhho....", "....ohhhhhhhhhHo....", "....ohHsssssssHo....",
                             "....oHskssssksHo....", "....ohsssssssSHo....", ".....oSssssssSo.....",
                             "....ooLBBBBBBDoo....", "...oLoLBBBBBBDoDo...", "...oLoLBBBBBBDoDo...",
                             "...osoggggggggoso...", "....oppppppppppo...."},
                            kHeroLegend);
    }
}

// Steps 1 and 2 are the two stride poses and any other step is the standing pose. Front legs run
// to five rows in a stride, so when drawn at row 14 they end on row 18, still inside the 20-row
// frame.
Canvas HeroLegs(bool side, int step) {
    if (side) {
        switch (step) {
            case 1:
                return FromRows({"......oppppPppo.....", ".....oppo..oppo.....", "....offo....offo....",
                                 "....oooo....oooo...."},
                                kHeroLegend);
            case 2:
                return FromRows({"......oppppPppo.....", ".......oppo.oppo....", ".......offo.offo....",
                                 ".......oooo.oooo...."},
                                kHeroLegend);
            default:
                return FromRows({"......oppppPppo.....", ".......oppppo.......", ".......offffo.......",
                                 ".......oooooo......."},
                                kHeroLegend);
        }
    }
    switch (step) {
        case 1:
            return FromRows({"....oppppoopppPo....", ".....oppo..offo.....", ".....oppo..oooo.....",
                             ".....offo...........", ".....oooo..........."},
                            kHeroLegend);
        case 2:
            return FromRows({"....oppppoopppPo....", ".....offo..oppo.....", ".....oooo..oppo.....",
                             "...........offo.....", "...........oooo....."},
                            kHeroLegend);
        default:
            return FromRows({"....oppppoopppPo....", ".....oppo..oppo.....", ".....offo..offo.....",
                             ".....oooo..oooo....."},
                            kHeroLegend);
    }
}

// The upper body fills rows 0 to 13 and the legs start at row 14, so the two pieces do not
// overlap. Side legs are chosen only for view 1.
Canvas Hero(int view, int step) {
    Canvas c(kTile, kTile);
    c.Draw(HeroTop(view), 0, 0);
    c.Draw(HeroLegs(view == 1, step), 0, 14);
    return c;
}

// A shot pointing up (the game turns it to the direction of flight).
Canvas Shot(bool power) {
    // Layers run from the widest, translucent glow inward, each drawn over the last. The white
    // core covers columns 9 and 10, the middle of the 20-pixel frame. Shots get no ShadeAndOutline
    // pass.
    Canvas c(kTile, kTile);
    if (power) {
        c.FillEllipse(9.5f, 9.5f, 5, 8, Violet.WithAlpha(140));
        c.FillEllipse(9.5f, 9.5f, 3.5f, 6.5f, Sky);
        c.FillEllipse(9.5f, 8.5f, 2, 5, Ice);
        c.FillRect(9, 5, 2, 7, White);
        for (auto [x, y] : {std::pair{4, 4}, {15, 6}, {5, 14}, {14, 15}}) c.Set(x, y, Ice);
    } else {
        c.FillEllipse(9.5f, 9.5f, 3, 6, Amber.WithAlpha(150));
        c.FillEllipse(9.5f, 9.0f, 2, 4.5f, Gold);
        c.FillRect(9, 6, 2, 5, White);
        c.FillRect(9, 14, 2, 2, Orange.WithAlpha(180));
    }
    return c;
}

void MakeHero(DataWriter& out) {
    Sheet sheet(kTile, kTile, 36, 6);
    // Each view gets three walk frames: up in slots 0 to 2, right in 6 to 8, down in 12 to 14.
    // Left, the mirrored right view, goes in 18 to 20. The shots take the free slots 3 and 4.
    for (int step = 0; step < 3; ++step) {
        sheet.Put(0 + step, Hero(0, step));
        sheet.Put(6 + step, Hero(1, step));
        sheet.Put(12 + step, Hero(2, step));
        sheet.Put(18 + step, Hero(1, step).Mirrored());
    }
    sheet.Put(3, Shot(false));
    sheet.Put(4, Shot(true));
    out.Picture("545/gfx.png", sheet);
}

// ---------------------------------------------------------------- tiles

using Shader = std::function<Rgba(int x, int y)>;

// Samples the shader once per pixel of a 16 x 16 square. The pattern repeats without seams only if
// the shader's colours repeat every 16 pixels.
Canvas Pattern(const Shader& shade) {
    Canvas p(kPattern, kPattern);
    for (int y = 0; y < kPattern; ++y)
        for (int x = 0; x < kPattern; ++x) p.Set(x, y, shade(x, y));
    return p;
}

// Adds kPattern after the first modulus so negative values also land in 0..15: Wrap(-3) is (-3 +
// 16) % 16 = 13.
int Wrap(int v) { return ((v % kPattern) + kPattern) % kPattern; }

// Blocks of w x h laid in courses, every other course shifted by shift; calls body for block pixels with
// the position inside the block and a block id, and returns the seam colour elsewhere.
Shader Courses(int w, int h, int shift, Rgba seam, std::function<Rgba(int bx, int by, int id)> body) {
    // Odd courses slide by shift, wrapped round the pattern edge. Example, bricks 8 x 4 with shift
    // 4: pixel (14, 5) is in course 1, sx = Wrap(18) = 2, so bx = 2, by = 1 and id = 16 + 0 = 16.
    // Each block's last column and last row are seam.
    return [=](int x, int y) {
        int course = y / h;
        int sx = Wrap(x + (course % 2) * shift);
        int bx = sx % w, by = y % h;
        if (bx == w - 1 || by == h - 1) return seam;
        return body(bx, by, course * 16 + sx / w);
    };
}

// Distance to the nearest and second-nearest of a few points scattered over the repeating pattern.
std::pair<float, float> Cells(int x, int y, int seed, int count, int* nearest = nullptr) {
    // Each point also counts with its eight copies shifted by a whole pattern, so distances reach
    // across the edges and the cells tile. Distances are measured from the pixel centre. nearest
    // changes only when a new closest distance appears, so it always names the point that owns d1.
    float d1 = 1e9f, d2 = 1e9f;
    for (int i = 0; i < count; ++i) {
        float px = Hash(i, 1, seed) * kPattern, py = Hash(i, 2, seed) * kPattern;
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox) {
                float d = std::hypot(x + 0.5f - px - ox * kPattern, y + 0.5f - py - oy * kPattern);
                if (d < d1) {
                    d2 = d1, d1 = d;
                    if (nearest) *nearest = i;
                } else if (d < d2) {
                    d2 = d;
                }
            }
    }
    return {d1, d2};
}

Rgba Speckle(Rgba base, Rgba spot, int x, int y, int seed, float amount) {
    // amount is the threshold on the pixel's hash, so it sets the share of pixels that take spot,
    // for evenly spread hash values.
    return Hash(x, y, seed) < amount ? spot : base;
}

// Styles 0 to 4 have their own cases; any other style falls to the crystal.
Canvas Wall(int style) {
    switch (style) {
        case 0:  // red brick in running bond
            return Pattern(Courses(8, 4, 4, Maroon, [](int bx, int by, int id) {
                // The hash of the block id, not of the pixel, picks the colour, so a whole brick
                // is either Rust or Brick.
                Rgba body = Hash(id, 0, 11) < 0.7f ? Rust : Brick;
                // Each brick's top row and left column are lit. The rest is speckled with the next
                // darker shade of its body.
                if (by == 0) return Lighter(body);
                if (bx == 0) return Lighter(body);
                return Speckle(body, Darker(body), bx + id, by, 12, 0.12f);
            }));
        case 1:  // grey stone blocks with bevelled edges
            return Pattern(Courses(8, 8, 4, Night, [](int bx, int by, int id) {
                if (by == 0 || bx == 0) return Mist;
                if (by == 6 || bx == 6) return Stone;
                return Speckle(Ash, Stone, bx + id * 3, by, 21, 0.12f);
            }));
        case 2:  // mossy cobbles
            return Pattern([](int x, int y) {
                int cell = 0;
                // cell receives the index of the nearest point. That index picks the colour and,
                // through the same hashes Cells uses, the cell's centre.
                auto [d1, d2] = Cells(x, y, 31, 6, &cell);
                // A small gap between the nearest and second-nearest distances means the pixel
                // lies on the border of two cells, which becomes mortar.
                if (d2 - d1 < 1.3f) return Pine;
                Rgba body = cell % 3 ? Leaf : Moss;
                float cx = Hash(cell, 1, 31) * kPattern, cy = Hash(cell, 2, 31) * kPattern;
                // Wrap(v + 8) - 8 turns an offset into -8..7 across the pattern edge, and lit
                // grows toward the upper left of the centre. A pixel 3 left of and 2 above the
                // centre has lit = 3 + 2 = 5 and is lightened. Border pixels on the lower right,
                // with lit below 0, are darkened.
                float lit = -(Wrap(x - int(cx) + 8) - 8) - (Wrap(y - int(cy) + 8) - 8);
                if (d2 - d1 < 2.3f && lit < 0) return Darker(body);
                if (lit > 3) return Lighter(body);
                return body;
            });
        case 3:  // wooden palisade: upright planks held by a crossbeam
            return Pattern([](int x, int y) {
                int px = x % 4;
                // Rows 9 and 12 edge the crossbeam and rows 10 and 11 fill it, with a lit top row.
                // Every eighth column from 2 on holds an Ash nail.
                if (y == 9 || y == 12) return Bark;
                if (y > 9 && y < 12) return (x % 8 == 2) ? Ash : (y == 10 ? Tan : Wood);
                if (px == 3) return Bark;
                if (px == 0) return Tan;
                return Speckle(Wood, Bark, x, y / 3, 41, 0.1f);
            });
        case 4:  // ice blocks with a glint
            return Pattern(Courses(8, 8, 0, Deep, [](int bx, int by, int id) {
                if (by == 0 || bx == 0) return Ice;
                if (by == 6 || bx == 6) return Blue;
                // The pixels where bx + by is 5 or 6 form a diagonal glint, White or Ice per
                // block.
                if (bx + by == 5 || bx + by == 6) return Hash(id, 3, 7) < 0.6f ? White : Ice;
                return Sky;
            }));
        default:  // amethyst crystal facets
            return Pattern([](int x, int y) {
                // u and v run along the two diagonals. A 7 in either, within its 8-pixel band,
                // draws a Plum facet line. The parity of the two band numbers alternates Violet
                // and Orchid faces.
                int u = Wrap(x + y), v = Wrap(x - y);
                int fu = u % 8, fv = v % 8;
                if (fu == 7 || fv == 7) return Plum;
                if (fu == 0) return Pink;
                if (fv == 0) return Orchid;
                return ((u / 8 + v / 8) % 2) ? Violet : Orchid;
            });
    }
}

Canvas Floor(int set, int kind) {
    // MakeTiles passes set 0 to 2 and kind 1 to 4, so the key runs 1 to 12. Key 12, set 2 kind 4,
    // has no case of its own and takes the mossy stone, as does any other unlisted key, including
    // 0.
    switch (set * 4 + kind) {
        case 1:  // flagstones
            return Pattern(Courses(8, 8, 4, Night, [](int bx, int by, int id) {
                return Speckle(Slate, Hash(id, 0, 3) < 0.5f ? Stone : Night, bx, by + id * 8, 51, 0.08f);
            }));
        case 2:  // worn chequer
            return Pattern([](int x, int y) {
                bool dark = ((x / 8) + (y / 8)) % 2;
                return Speckle(dark ? Night : Slate, dark ? Slate : Stone, x, y, 52, 0.05f);
            });
        case 3:  // floorboards
            return Pattern(Courses(16, 4, 8, Maroon, [](int bx, int by, int) {
                if (by == 0) return bx % 5 == 0 ? Wood : Bark;
                return Speckle(Bark, Maroon, bx, by, 53, 0.25f);
            }));
        case 4:  // trodden earth
            return Pattern([](int x, int y) {
                float h = Hash(x, y, 54);
                // Below 0.1 is Bark, 0.1 to 0.16 is Brick, above 0.97 is Wood, and the rest is the
                // Maroon ground.
                return h < 0.1f ? Bark : h < 0.16f ? Brick : h > 0.97f ? Wood : Maroon;
            });
        case 5:  // teal tiles
            return Pattern(Courses(8, 8, 0, Night, [](int bx, int by, int) {
                if (bx == 0 || by == 0) return Teal;
                return (bx == 3 && by == 3) ? Teal : Speckle(Deep, Teal, bx, by, 55, 0.06f);
            }));
        case 6:  // small purple bricks
            return Pattern(Courses(4, 3, 2, Night, [](int, int by, int id) {
                // Each small brick's top row is Violet. Below it, a brick-id hash under 0.3 makes
                // the whole brick Violet, otherwise Plum.
                return by == 0 ? Violet : Hash(id, 0, 56) < 0.3f ? Violet : Plum;
            }));
        case 7:  // moss and grass
            return Pattern([](int x, int y) {
                float h = Hash(x, y, 57);
                if (h < 0.12f) return Moss;
                // A Leaf blade needs a hash between 0.12 and 0.15 and a pixel above that is not
                // Moss.
                if (h < 0.15f && Hash(x, y - 1, 57) >= 0.12f) return Leaf;
                return Pine;
            });
        case 8:  // packed sand
            return Pattern([](int x, int y) {
                float wave = std::sin((x + 2 * std::sin(y * 0.785f)) * 0.785f);
                return wave > 0.9f ? Wood : Speckle(Bark, Maroon, x, y, 58, 0.4f);
            });
        case 9:  // blue cobbles
            return Pattern([](int x, int y) {
                int cell = 0;
                auto [d1, d2] = Cells(x, y, 59, 5, &cell);
                if (d2 - d1 < 1.2f) return Night;
                return cell % 2 ? Blue : Deep;
            });
        case 10:  // gravel
            return Pattern([](int x, int y) {
                float h = Hash(x, y, 60);
                return h < 0.18f ? Night : h > 0.9f ? Stone : Slate;
            });
        case 11:  // rusted plates
            return Pattern(Courses(8, 8, 0, Maroon, [](int bx, int by, int) {
                // Rivets sit at (1, 1), (1, 5), (5, 1) and (5, 5) of each 8 x 8 plate, and each
                // plate's top row is lit Rust.
                if ((bx == 1 || bx == 5) && (by == 1 || by == 5)) return Rust;
                return by == 0 ? Rust : Brick;
            }));
        default:  // mossy stone
            return Pattern([](int x, int y) {
                auto [d1, d2] = Cells(x, y, 62, 4);
                if (d2 - d1 < 1.0f) return Night;
                // The moss hash uses x / 2 and y / 2, so moss comes in 2 x 2 clumps. Elsewhere a
                // second hash picks Slate or Pine.
                return Hash(x / 2, y / 2, 62) < 0.35f ? Moss : Hash(x, y, 63) < 0.5f ? Slate : Pine;
            });
    }
}

const std::map<char, Rgba> kItemLegend = {
    {'o', Ink}, {'G', Gold}, {'A', Amber}, {'T', Tan}, {'w', Wood}, {'b', Bark}, {'k', Night},
    {'K', Ink}, {'W', White}, {'s', Ash}};

Canvas Crate(bool open) {
    // Both crates are 16 x 15. The closed lid carries a White glint reaching past the body at the
    // upper right, and the open crate shows its dark inside.
    if (!open)
        return FromRows({"..............W.", ".ooooooooooooWWW", ".oGTTTTTTTTTTGWo",
                         ".oTWTTTTTTTTATo.", ".oTTTTTTTTTTTTo.", ".oGAAAAAAAAAAGo.",
                         ".oooooooooooooo.", ".oGwwwwwwwwwwGo.", ".oGbbbbbbbbbbGo.",
                         ".oGwwwwooowwwGo.", ".oGwwwoGGGowwGo.", ".oGbbboGAGobbGo.",
                         ".oGwwwwoGowwwGo.", ".oGwwwwwwwwwwGo.", ".oooooooooooooo."},
                        kItemLegend);
    return FromRows({"..oooooooooooo..", ".oTTTTTTTTTTTTo.", ".oGbbbbbbbbbbGo.", ".oooooooooooooo.",
                     ".oTTTTTTTTTTTTo.", ".oTKKKKKKKKKKTo.", ".oTKkkkkkkkkKTo.", ".oTTTTTTTTTTTTo.",
                     ".oooooooooooooo.", ".oGwwwwwwwwwwGo.", ".oGbbbbbbbbbbGo.", ".oGwwwwwwwwwwGo.",
                     ".oGwwwwwwwwwwGo.", ".oGwwwwwwwwwwGo.", ".oooooooooooooo."},
                    kItemLegend);
}

// Kinds 0 to 3 have their own drawing; any other kind is the lightning bolt.
Canvas Item(int kind) {
    Canvas c(16, 16);
    switch (kind) {
        case 0:  // gold coins, stacked and spilled
            c = FromRows({"................", "................", "....oooooo......", "...oGGWGGGo.....",
                          "...oAGGGGAo.....", "...ooooooooooo..", "...oGGGGGGGGGGo.", "...oAAAAAoGWGGo.",
                          "..ooooooooAGGAo.", ".oGGWGGGGoooooo.", ".oAGGGGGAoGGGGo.", ".oooooooooAAAAo.",
                          ".oGGGGGGGoooooo.", ".oAAAAAAAo......", ".ooooooooo......", "................"},
                         kItemLegend);
            break;
        case 1:  // a cut ruby
            c.FillPolygon({3, 6, 6, 2.5f, 10, 2.5f, 13, 6, 8, 14}, Red);
            c.FillPolygon({5.5f, 6, 8, 3, 10.5f, 6, 8, 12}, Pink);
            // The lower half is redrawn after the pink crown, with its right side in Crimson, so
            // the gem is lit on the left.
            c.FillPolygon({3, 6, 13, 6, 8, 14}, Red);
            c.FillPolygon({8, 6, 13, 6, 8, 14}, Crimson);
            c.Set(6, 4, White);
            break;
        case 2:  // a crown
            c.FillPolygon({2, 13, 2, 4, 5, 8, 8, 3, 11, 8, 14, 4, 14, 13}, Gold);
            c.FillRect(2, 11, 12, 2, Amber);
            c.FillCircle(8, 9, 1.2f, Red);
            c.FillCircle(4.5f, 10, 0.8f, Sky);
            c.FillCircle(11.5f, 10, 0.8f, Sky);
            break;
        case 3:  // health: a heart
            c.FillCircle(5.5f, 6.5f, 3.5f, Red);
            c.FillCircle(10.5f, 6.5f, 3.5f, Red);
            c.FillPolygon({2, 7.5f, 14, 7.5f, 8, 14}, Red);
            c.FillRect(4, 5, 2, 2, Pink);
            break;
        default:  // power: a lightning bolt
            c.FillPolygon({10, 1, 3, 9, 7.5f, 9, 5, 15, 13, 6.5f, 8.5f, 6.5f, 11, 1}, Sky);
            c.FillPolygon({9.5f, 2.5f, 5, 8, 8.5f, 8, 7, 12, 11, 7.5f, 7.5f, 7.5f}, Ice);
            break;
    }
    if (kind == 1) c.Outline(Ink);  // the ruby's facets are its shading
    else if (kind != 0) ShadeAndOutline(c);  // the coins come with theirs
    return c;
}

Canvas Centred(const Canvas& art, int size) {
    Canvas c(size, size);
    // Offsets round down, so the 16 x 15 crate in a 20-pixel frame lands at (2, 2).
    c.Draw(art, (size - art.Width()) / 2, (size - art.Height()) / 2);
    return c;
}

void MakeTiles(DataWriter& out) {
    Sheet sheet(kTile, kTile, 36, 6);
    for (int style = 0; style < 6; ++style) sheet.Put(style, WrapIntoFrame(Wall(style), kTile));
    for (int set = 1; set <= 3; ++set)
        for (int kind = 1; kind <= 4; ++kind) sheet.Put(set * 6 + kind, WrapIntoFrame(Floor(set - 1, kind), kTile));
    // Crates and items are centred, not wrapped: slots 24 and 25 hold the crates and slots 26 to
    // 30 the five items.
    sheet.Put(24, Centred(Crate(false), kTile));
    sheet.Put(25, Centred(Crate(true), kTile));
    for (int kind = 0; kind < 5; ++kind) sheet.Put(26 + kind, Centred(Item(kind), kTile));
    out.Picture("545/tiles.png", sheet);
}

// ---------------------------------------------------------------- monsters

void Eyes(Canvas& c, float y, float x0, float x1, Rgba colour) {
    c.Set(int(x0), int(y), colour);
    c.Set(int(x1), int(y), colour);
}

// Monster kind 1..9 at 18 x 18, animation frame 0 or 1. Toughness rises with the kind.
Canvas Monster(int kind, int frame) {
    // Kinds 1 to 8 have their own drawing; any other kind is the demon. Each case paints flat
    // colours, and the closing ShadeAndOutline adds the rims and ink.
    Canvas c(18, 18);
    const bool f = frame == 1;
    switch (kind) {
        case 1: {  // slime
            // Frame 1 squashes the slime, making it wider and lower. Its centre at 15 - ry keeps
            // the bottom on row 15. The highlight row is 13 - 2ry + 3, which gives 6 when ry is 5
            // and 8 when ry is 4.
            float rx = f ? 6.5f : 5.5f, ry = f ? 4 : 5;
            c.FillEllipse(9, 15 - ry, rx, ry, Leaf);
            c.FillRect(int(9 - rx + 1), 14, int(2 * rx) - 1, 1, Leaf);
            c.Set(6, int(13 - 2 * ry + 3), Lime);
            Eyes(c, 15 - ry, 7, 10, Ink);
            break;
        }
        case 2: {  // bat
            // Wing tips sit at row 13 on frame 1 and row 3 otherwise, so the wings flap. Each wing
            // polygon mirrors the other about x 9.
            float tip = f ? 13 : 3;
            c.FillPolygon({8, 8, 1, tip, 3, tip + 2, 5, tip + 1, 7, 11}, Violet);
            c.FillPolygon({10, 8, 17, tip, 15, tip + 2, 13, tip + 1, 11, 11}, Violet);
            c.FillEllipse(9, 9, 3, 3.5f, Violet);
            c.FillPolygon({6.5f, 7, 7, 3.5f, 8.5f, 6}, Violet);
            c.FillPolygon({11.5f, 7, 11, 3.5f, 9.5f, 6}, Violet);
            Eyes(c, 8, 8, 10, Gold);
            c.Set(9, 11, White);
            break;
        }
        case 3: {  // horned scarab
            for (int leg = 0; leg < 3; ++leg) {
                // Legs alternate between a reach of 3 and 2. The frame swaps which legs reach far
                // and tilts them the other way.
                int y = 7 + leg * 3, reach = (leg + (f ? 1 : 0)) % 2 ? 3 : 2;
                c.Line(5, y, 5 - reach, y + (f ? -1 : 1), Ink);
                c.Line(12, y, 12 + reach, y + (f ? 1 : -1), Ink);
            }
            c.FillEllipse(8.5f, 10.5f, 4.5f, 5.5f, Teal);
            c.FillCircle(8.5f, 4.5f, 2.5f, Teal);
            c.FillPolygon({7, 3, 8.5f, -0.5f, 10, 3}, Gold);  // the horn
            c.Line(8, 7, 8, 15, Deep);
            c.Set(6, 9, Gold), c.Set(11, 12, Gold), c.Set(6, 13, Gold), c.Set(11, 9, Gold);
            Eyes(c, 4, 7, 10, Mint);
            break;
        }
        case 4: {  // ghost
            c.FillCircle(9, 8, 6, Ice);
            c.FillRect(3, 8, 13, 6, Ice);
            c.FillEllipse(2, f ? 9 : 11, 2, 1.5f, Ice), c.FillEllipse(16, f ? 9 : 11, 2, 1.5f, Ice);  // waving arms
            // Hem scallops fill two-column runs on rows 14 and 15, and frame 1 shifts them one
            // column.
            for (int x = 3; x < 16; ++x)
                if ((x + (f ? 1 : 0)) % 4 < 2) c.Set(x, 14, Ice), c.Set(x, 15, Ice);
            c.FillEllipse(6.5f, 8, 1, 1.5f, Deep);
            c.FillEllipse(11.5f, 8, 1, 1.5f, Deep);
            c.FillEllipse(9, 11.5f, 1.5f, f ? 1.5f : 1, Deep);
            break;
        }
        case 5: {  // floating eye
            for (int t = 0; t < 4; ++t) {
                int x = 5 + t * 3, sway = f ? 1 : -1;
                // Tentacles start at x 5, 8, 11 and 14 and spread by -3, -1, 1 and 3 toward row
                // 17, all swaying one pixel with the frame.
                c.Line(x, 10, x + (t - 1.5) * 2 + sway, 17, Orchid);
            }
            c.FillCircle(9, 6.5f, 6, Pink);
            c.FillCircle(9, 6.5f, 4, White);
            // The iris moves from x 8 to 10.5, so the eye glances sideways.
            float ix = f ? 10.5f : 8;
            c.FillCircle(ix, 6.5f, 2.2f, Blue);
            c.FillCircle(ix, 6.5f, 1, Ink);
            c.Set(int(ix) - 1, 5, White);
            c.Line(4, 3, 5, 4, Red);
            break;
        }
        case 6: {  // skull
            c.ThickLine(1.5f, 2.5f, 16.5f, 16.5f, 2, Ash), c.ThickLine(16.5f, 2.5f, 1.5f, 16.5f, 2, Ash);  // crossbones
            for (auto [x, y] : {std::pair{1.5f, 2.5f}, {16.5f, 2.5f}, {1.5f, 16.5f}, {16.5f, 16.5f}}) c.FillCircle(x, y, 1.5f, Ash);
            c.FillCircle(9, 7.5f, 5.5f, Mist);
            c.FillRect(5, 10, 9, 4, Mist);
            // On frame 1 the jaw, its dark gap and its teeth all drop one row.
            c.FillRect(6, f ? 15 : 14, 7, 2, Mist);
            c.FillRect(6, f ? 14 : 13, 7, 1, Ink);
            c.FillEllipse(6.5f, 8, 1.5f, 2, Ink);
            c.FillEllipse(11.5f, 8, 1.5f, 2, Ink);
            c.Set(6, 8, Red), c.Set(11, 8, Red);
            c.Set(9, 11, Ink);
            for (int x = 7; x < 12; x += 2) c.Set(x, f ? 15 : 14, Ink);
            break;
        }
        case 7: {  // spider hanging on its thread
            c.Line(8, 0, 8, 3, Mist);
            for (int leg = 0; leg < 4; ++leg) {
                // Each leg bends up 2 or down 1 at its knee, alternating from leg to leg, and the
                // frame swaps the pattern.
                int y = 7 + leg * 2, bend = ((leg + (f ? 1 : 0)) % 2) ? -2 : 1;
                c.Line(7, y, 3, y + bend, Stone), c.Line(3, y + bend, 1, y + bend + 3, Stone);
                c.Line(10, y, 14, y + bend, Stone), c.Line(14, y + bend, 16, y + bend + 3, Stone);
            }
            c.FillCircle(8.5f, 11.5f, 4.5f, Ash);
            c.FillCircle(8.5f, 5.5f, 3, Stone);
            c.FillRect(7, 12, 4, 1, Red);
            c.Set(7, 5, Red), c.Set(10, 5, Red), c.Set(8, 4, Red), c.Set(9, 4, Red);
            break;
        }
        case 8: {  // fire imp
            // s moves the flame tips a pixel sideways between frames, and the inner Gold flame
            // moves half as far.
            float s = f ? 1 : -1;
            c.FillPolygon({3, 12, 4 + s, 4, 6.5f, 8, 9 - s, 1, 11.5f, 7, 14 + s, 3, 15, 12, 12, 16.5f, 6, 16.5f}, Orange);
            c.FillPolygon({5.5f, 13, 7, 8, 9 - s * 0.5f, 5, 11, 9, 12.5f, 13, 9, 15.5f}, Gold);
            c.FillEllipse(9, 13, 2, 1.5f, White);
            Eyes(c, 10, 7, 11, Ink);
            break;
        }
        default: {  // horned demon, the toughest
            c.FillPolygon({3, 6, 1, 1, 6, 4}, Gold);
            c.FillPolygon({15, 6, 17, 1, 12, 4}, Gold);
            float arm = f ? -2 : 0;
            c.FillEllipse(2.5f, 11 + arm, 2, 3, Crimson);
            c.FillEllipse(15.5f, 11 + arm, 2, 3, Crimson);
            c.FillEllipse(9, 10, 7, 7, Red);
            c.FillRect(4, 7, 3, 2, Gold), c.FillRect(11, 7, 3, 2, Gold);
            c.Set(5, 8, Ink), c.Set(12, 8, Ink);
            c.FillRect(5, 12, 8, 3, Ink);
            // Teeth alternate between the top and bottom rows of the mouth.
            for (int x = 5; x < 13; x += 2) c.Set(x, 12, White), c.Set(x + 1, 14, White);
            break;
        }
    }
    // The shading skips Ink pixels, such as the slime's eyes, while colours like Leaf light to
    // Lime on upper-left rims.
    ShadeAndOutline(c);
    return c;
}

void MakeMonsters(DataWriter& out) {
    Sheet sheet(kMonster, kMonster, 49, 7);
    for (int kind = 1; kind <= 9; ++kind)
        for (int frame = 0; frame < 2; ++frame) sheet.Put((kind - 1) * 2 + frame, Monster(kind, frame).Scaled(2));
    out.Picture("545/nme.png", sheet);
}

}  // namespace

// These expose the drawers outside this file. They return the unscaled 18 x 18 monsters and the
// bare 16-pixel patterns, not the framed sheet cells.
Canvas HeroSprite(int view, int step) { return Hero(view, step); }
Canvas MonsterSprite(int kind, int frame) { return Monster(kind, frame); }
Canvas CrateSprite(bool open) { return Crate(open); }
Canvas ItemSprite(int kind) { return Item(kind); }
Canvas WallPattern(int style) { return Wall(style); }
Canvas FloorPattern(int set, int kind) { return Floor(set, kind); }

void MakeSprites(DataWriter& out) {
    // Each call builds and writes one sheet on its own: gfx, then tiles, then nme.
    MakeHero(out);
    MakeTiles(out);
    MakeMonsters(out);
}

}  // namespace mkdata
