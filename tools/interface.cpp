// The framework's interface pictures: particles, icons and buttons, backdrop rings, option icons, the
// score board panel and award badges. All are drawn at half size and doubled, so their pixels match
// the game's sprites. Particles and rings are white or grey because the game tints them.
#include <cmath>
#include <numbers>

#include "tools/generators.h"
#include "tools/palette.h"
#include "tools/pixelart.h"
#include "tools/sprites.h"

namespace mkdata {
namespace {

using namespace pal;

// Multiplying by this converts degrees to radians.
constexpr float kDegrees = std::numbers::pi_v<float> / 180;

// A regular star or polygon around (cx, cy): points alternate between the outer and inner radius.
std::vector<float> StarPoints(float cx, float cy, int tips, float outer, float inner, float turn = 0) {
    // Makes 2 * tips points spaced pi / tips apart. Even indices lie on the outer radius and odd
    // ones on the inner. The -90 start puts the first outer point straight above the centre when
    // turn is 0, because sin(-90°) is -1.
    std::vector<float> p;
    for (int i = 0; i < tips * 2; ++i) {
        float r = i % 2 ? inner : outer, a = (turn - 90) * kDegrees + i * std::numbers::pi_v<float> / tips;
        p.push_back(cx + r * std::cos(a));
        p.push_back(cy + r * std::sin(a));
    }
    return p;
}

// Rotates each x, y pair about (cx, cy). A trailing odd value is left as it is. The vector is
// taken by value, so the caller's points are not changed.
std::vector<float> Rotated(std::vector<float> p, float cx, float cy, float degrees) {
    float c = std::cos(degrees * kDegrees), s = std::sin(degrees * kDegrees);
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
        float x = p[i] - cx, y = p[i + 1] - cy;
        p[i] = cx + x * c - y * s;
        p[i + 1] = cy + x * s + y * c;
    }
    return p;
}

// ---------------------------------------------------------------- particles (16 x 16, doubled)

Canvas Debris(int i) {
    Canvas c(16, 16);
    float turn = Hash(i, 0, 70) * 360;
    // i % 4 picks the shape, so frames 0, 4, 8 and 12 are squares and frames 3, 7, 11 and 15 are
    // sparks.
    switch (i % 4) {
        case 0: c.FillPolygon(Rotated({4, 4, 12, 4, 12, 12, 4, 12}, 8, 8, turn), Mist); break;
        case 1: c.FillPolygon(StarPoints(7.5f, 8, 3, 6, 3, turn), Mist); break;
        // The radius steps with i % 3: frame 2 gives 5.5, frame 6 gives 3.5, frame 10 gives 4.5
        // and frame 14 gives 5.5.
        case 2: c.FillCircle(7.5f, 7.5f, 3.5f + (i % 3), White); break;
        default: {  // a spark: a bright streak
            c.ThickLine(3, 12, 12, 3, 2.5f, Mist);
            c.ThickLine(5, 10, 10, 5, 1.2f, White);
        }
    }
    // Frames whose i % 8 is below 4 (0–3 and 8–11) turn their Mist pixels White. The other frames
    // keep the grey.
    c.Replace(Mist, i % 8 < 4 ? White : Mist);
    return c;
}

Canvas Shard(int i) {
    Canvas c(16, 16);
    // 22.5 degrees per frame, so the 16 frames turn through a full circle.
    float turn = i * 22.5f;
    float len = 5 + Hash(i, 1, 71) * 2.5f, w = 1.5f + Hash(i, 2, 71) * 1.5f;
    c.FillPolygon(Rotated({8, 8 - len, 8 + w, 8 + 1, 8, 8 + len * 0.6f, 8 - w, 8}, 8, 8, turn), Ash);
    // The white triangle covers the tip-to-centre part on one side, so the Ash from the kite
    // beneath still shows on the rest.
    c.FillPolygon(Rotated({8, 8 - len, 8 + w, 8 + 1, 8, 8}, 8, 8, turn), White);
    return c;
}

Canvas Smoke(int i) {  // soft puffs at full size: smoke is drawn up to five times larger
    Canvas c(32, 32);
    // Three to five blobs, depending on i % 3.
    int blobs = 3 + i % 3;
    for (int b = 0; b < blobs; ++b) {
        float x = 16 + (Hash(i, b, 72) - 0.5f) * 10, y = 16 + (Hash(i, b + 9, 72) - 0.5f) * 10;
        float r = 6 + Hash(i, b + 20, 72) * 4;
        // Four concentric discs, each at alpha 45, shrink towards the centre. The middle of a puff
        // gets four layers and its rim only one, which gives a soft edge.
        for (int k = 4; k >= 1; --k) c.FillCircle(x, y, r * k / 4, White.WithAlpha(45));
    }
    return c;
}

Canvas Cluster(int i) {
    Canvas c(16, 16);
    // Three to eight dots, depending on i % 6.
    int dots = 3 + i % 6;
    for (int d = 0; d < dots; ++d) {
        float x = 3 + Hash(i, d, 73) * 10, y = 3 + Hash(i, d + 11, 73) * 10;
        // Every third dot (d = 0, 3, 6) is grey, and the rest are white.
        c.FillCircle(x, y, 1 + Hash(i, d + 22, 73) * 1.5f, d % 3 ? White : Mist);
    }
    return c;
}

Canvas Star(int i) {
    Canvas c(16, 16);
    const int tips[4] = {5, 4, 6, 8};
    // i % 4 picks the number of tips. Each row of four frames shrinks the outer radius by 0.8 and
    // turns the star 10 degrees, so frame 12 has an outer radius of 5.1.
    int t = tips[i % 4];
    float outer = 7.5f - (i / 4) * 0.8f;
    // Four-pointed stars use a thinner inner radius (0.35 of the outer) than the others (0.45).
    c.FillPolygon(StarPoints(7.5f, 8, t, outer, outer * (t == 4 ? 0.35f : 0.45f), (i / 4) * 10.0f), White);
    if (i % 2 == 0) c.FillCircle(7.5f, 8, outer * 0.22f, Mist);
    return c;
}

// Every strip has 16 frames of 32 × 32 in rows of 4. Drawings made at 16 px are doubled to fit,
// while the 32-px smoke goes in as drawn.
void Particles(DataWriter& out, const char* name, Canvas (*draw)(int), bool doubled) {
    Sheet sheet(32, 32, 16, 4);
    for (int i = 0; i < 16; ++i) sheet.Put(i, doubled ? draw(i).Scaled(2) : draw(i));
    out.Picture(name, sheet);
}

// ---------------------------------------------------------------- icons (64 x 64, doubled)

void Roundel(Canvas& c, Rgba rim, Rgba fill) {
    // The radii 30, 28 and 25 leave a 2-px ink edge and a 3-px rim around the fill.
    c.FillCircle(31.5f, 31.5f, 30, Ink);
    c.FillCircle(31.5f, 31.5f, 28, rim);
    c.FillCircle(31.5f, 31.5f, 25, fill);
    c.FillEllipse(24, 19, 10, 5, Lighter(fill));  // the shine
}

Canvas Icon(int frame) {
    Canvas c(64, 64);
    // Frames that have no case here (2, 4, 5, 7 and 15) stay empty in the strip.
    switch (frame) {
        case 0:  // pause
            Roundel(c, Mist, Slate);
            c.FillRect(21, 19, 8, 26, White), c.FillRect(35, 19, 8, 26, White);
            break;
        case 1:  // quit
            Roundel(c, Red, Crimson);
            c.ThickLine(22, 22, 41, 41, 7, White), c.ThickLine(41, 22, 22, 41, 7, White);
            break;
        case 3:  // resume
            Roundel(c, Leaf, Moss);
            c.FillPolygon({24, 17, 46, 31.5f, 24, 46}, White);
            break;
        case 6:  // selection ring
            c.Ring(31.5f, 31.5f, 31.5f, 27, Ink);
            c.Ring(31.5f, 31.5f, 30.5f, 28, Gold);
            for (int k = 0; k < 4; ++k) {
                // A small triangle at the top edge points down towards the centre. It is repeated
                // every 90 degrees to make four markers.
                auto tri = Rotated({31.5f, 5, 27, 0, 36, 0}, 31.5f, 31.5f, k * 90.0f);
                c.FillPolygon(tri, Gold);
            }
            break;
        case 8: {  // life
            // The item sprite is tripled and centred by taking half of whatever space is left in
            // the 64-px frame.
            Canvas heart = ItemSprite(3).Scaled(3);
            c.Draw(heart, (64 - heart.Width()) / 2, (64 - heart.Height()) / 2);
            break;
        }
        case 9:  // the engine's badge: a lamp's flame
            Roundel(c, Ice, Deep);
            c.FillPolygon({31.5f, 10, 42, 30, 40, 42, 31.5f, 48, 23, 42, 21, 30}, Amber);
            c.FillPolygon({31.5f, 22, 37, 34, 35, 43, 31.5f, 45, 28, 43, 26, 34}, Gold);
            c.FillEllipse(31.5f, 40, 3, 4, White);
            c.FillRect(24, 48, 16, 4, Ash);
            break;
        case 10: {  // the game's badge: a crate
            Roundel(c, Gold, Bark);
            Canvas crate = CrateSprite(false).Scaled(2);
            // The doubled crate is centred, then moved 1 px lower.
            c.Draw(crate, (64 - crate.Width()) / 2, (64 - crate.Height()) / 2 + 1);
            break;
        }
        case 11:  // back / finish
            Roundel(c, Mist, Slate);
            c.FillPolygon({16, 31.5f, 30, 18, 30, 45}, White);
            c.FillRect(28, 26, 20, 11, White);
            break;
        case 12:  // options, middle layer: a toothed gear ring
            for (int k = 0; k < 8; ++k)
                c.FillPolygon(Rotated({27, 4, 36, 4, 38, 14, 25, 14}, 31.5f, 31.5f, k * 45.0f), Mist);
            c.Ring(31.5f, 31.5f, 22, 12, Mist);
            c.Outline(Ink);
            break;
        case 13:  // options, back layer: a dial with ticks
            Roundel(c, Ash, Night);
            for (int k = 0; k < 12; ++k) {
                // A radial segment from y 6 to 11 above the centre is turned to each of the 12
                // positions, 30 degrees apart.
                auto p = Rotated({31.5f, 6, 31.5f, 11}, 31.5f, 31.5f, k * 30.0f);
                c.ThickLine(p[0], p[1], p[2], p[3], 2, Ash);
            }
            break;
        case 14:  // options, front layer: the hub
            c.FillCircle(31.5f, 31.5f, 10, Ink);
            c.FillCircle(31.5f, 31.5f, 8, Gold);
            c.FillCircle(31.5f, 31.5f, 3, Ink);
            c.FillRect(30, 21, 4, 5, Amber);
            break;
        default: break;
    }
    return c;
}

// ---------------------------------------------------------------- rings (128 x 128, doubled)

Canvas Circle(int frame) {
    Canvas c(128, 128);
    const float m = 63.5f;
    switch (frame) {
        case 0:  // dashed ring
            for (int k = 0; k < 12; ++k) {
                // Each of the 12 dashes is a run of dots stepped 0.5 degrees over 20 degrees,
                // which leaves a 10-degree gap before the next dash starts at k * 30.
                for (float a = 0; a < 20; a += 0.5f) {
                    float t = (k * 30 + a) * kDegrees;
                    c.FillCircle(m + 58 * std::cos(t), m + 58 * std::sin(t), 3.5f, White);
                }
            }
            break;
        case 1:  // ring with ticks
            c.Ring(m, m, 60, 57, White);
            for (int k = 0; k < 36; ++k) {
                // Ticks fall every 10 degrees. Every third one (every 30 degrees) starts further
                // in, at 44 instead of 50.
                float t = k * 10 * kDegrees, inner = k % 3 ? 50 : 44;
                c.ThickLine(m + inner * std::cos(t), m + inner * std::sin(t), m + 56 * std::cos(t), m + 56 * std::sin(t),
                            2, Mist);
            }
            break;
        case 2:  // ring of dots
            for (int k = 0; k < 24; ++k) {
                float t = k * 15 * kDegrees;
                // Even-numbered dots use radius 4 and odd-numbered ones 2.5, so the sizes
                // alternate around the ring.
                c.FillCircle(m + 54 * std::cos(t), m + 54 * std::sin(t), k % 2 ? 2.5f : 4, White);
            }
            break;
        default:  // sunburst
            for (int k = 0; k < 16; ++k)
                c.FillPolygon(Rotated({m - 5, m - 20, m + 5, m - 20, m + 9, 1, m - 9, 1}, m, m, k * 22.5f), Mist);
            c.Ring(m, m, 20, 14, White);
            break;
    }
    return c;
}

// ---------------------------------------------------------------- option icons (34 x 34, doubled)

// An analogue stick with the up-and-down arrow of inversion, marked L or R.
Canvas Stick(bool left) {
    Canvas c(34, 34);
    c.FillEllipse(16.5f, 26, 10, 4, Ash);
    c.FillRect(15, 14, 4, 12, Mist);
    c.FillCircle(16.5f, 11, 6, White);
    c.FillPolygon({28, 4, 32, 10, 24, 10}, Gold);
    c.FillPolygon({28, 30, 32, 24, 24, 24}, Gold);
    c.FillRect(27, 10, 2, 14, Gold);
    const std::map<char, Rgba> ink = {{'W', White}};
    // A 3 × 5 letter, L for the left stick and R for the right, drawn from rows in which 'W' maps
    // to White.
    Canvas letter = left ? FromRows({"W..", "W..", "W..", "W..", "WWW"}, ink) : FromRows({"WW.", "W.W", "WW.", "W.W", "W.W"}, ink);
    c.Draw(letter, 2, 2, 2);
    return c;
}

Canvas OptionIcon(int frame) {
    Canvas c(34, 34);
    switch (frame) {
        case 0:  // back
            c.FillPolygon({5, 17, 16, 6, 16, 28}, White);
            c.FillRect(15, 13, 14, 8, White);
            break;
        case 1:  // sound effects: a speaker and its waves
            c.Ring(18, 17, 8, 6, Mist), c.Ring(18, 17, 13, 11, Mist);
            c.ClearRect(0, 0, 21, 34);  // keep the right halves of the rings: the waves
            c.FillRect(5, 13, 6, 8, White);
            c.FillPolygon({10, 13, 18, 6, 18, 28, 10, 21}, White);
            break;
        case 2:  // music: two joined notes
            c.FillEllipse(9, 25, 4, 3, White), c.FillEllipse(24, 22, 4, 3, White);
            c.FillRect(12, 7, 2, 18, White), c.FillRect(27, 4, 2, 18, White);
            c.FillPolygon({12, 7, 29, 4, 29, 8, 12, 11}, White);
            break;
        case 3:  // display
            c.FillRect(3, 5, 28, 19, White);
            c.FillRect(5, 7, 24, 15, Slate);
            c.FillRect(7, 9, 8, 3, Ash);
            c.FillRect(14, 24, 6, 4, Mist), c.FillRect(9, 28, 16, 2, White);
            break;
        case 4: return Stick(true);
        case 5: return Stick(false);
        case 47: {  // frame rate: a gauge
            c.Ring(17, 20, 14, 11, White);
            // Clearing everything from y = 21 down leaves only the upper half of the ring, which
            // forms the gauge.
            c.ClearRect(0, 21, 34, 13);
            for (int k = 0; k <= 4; ++k) {
                // Five ticks run from 180 to 360 degrees in 45-degree steps. Their sines are zero
                // or negative, so they all stay on the upper arc that remains.
                float t = (180 + k * 45) * kDegrees;
                c.ThickLine(17 + 9 * std::cos(t), 20 + 9 * std::sin(t), 17 + 12 * std::cos(t), 20 + 12 * std::sin(t), 1.5f,
                            Mist);
            }
            c.ThickLine(17, 20, 25, 11, 2.5f, Gold);
            c.FillCircle(17, 20, 2.5f, White);
            c.FillRect(6, 26, 22, 3, White);
            break;
        }
        default: break;
    }
    // Only frames that draw something get the outline. Frames 6 to 46 stay empty.
    if (frame <= 5 || frame == 47) c.Outline(Ink);
    return c;
}

// The drifting background tile of the options and credits screens: 32 pixels, repeating.
Canvas OptionsTile() {
    Canvas p(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // u and v mark the two diagonals every 16 px. Adding 32 keeps x - y non-negative
            // before the modulo: x = 0, y = 5 gives 27 % 16 = 11.
            int u = (x + y) % 16, v = (x - y + 32) % 16;
            if (u == 0 || v == 0) p.Set(x, y, Mist.WithAlpha(150));
        }
    p.FillCircle(15.5f, 15.5f, 2.5f, White);
    // The dots at the corners are cut by the frame edge. Where four tiles meet, their four pieces
    // join into one dot.
    p.FillCircle(0, 0, 2, White), p.FillCircle(31, 0, 2, White), p.FillCircle(0, 31, 2, White), p.FillCircle(31, 31, 2, White);
    return p;
}

// ---------------------------------------------------------------- score board (128 x 128, doubled)

Canvas ScoreBoard() {
    Canvas c(128, 128);
    c.FillRect(2, 2, 124, 124, Ink);
    c.FillRect(3, 3, 122, 122, Gold);
    c.FillRect(4, 4, 120, 120, Ink);
    c.FillRect(5, 5, 118, 118, Night);
    c.FillRect(5, 5, 118, 22, Plum);
    c.FillRect(5, 27, 118, 1, Violet);
    for (int r = 0; r < 5; ++r)
        if (r % 2 == 0) c.FillRect(8, 34 + r * 14, 112, 13, Slate);
    c.FillRect(8, 104, 112, 1, Stone);
    // The 5-px gold squares cover the four corners of the frame.
    for (auto [x, y] : {std::pair{2, 2}, {121, 2}, {2, 121}, {121, 121}}) c.FillRect(x, y, 5, 5, Gold);
    return c;
}

// ---------------------------------------------------------------- badges (32 x 32, doubled)

Canvas Badge(int i) {
    // The metal changes every four frames and repeats every 16, i % 4 picks the shape and i / 16
    // the emblem. This gives 4 × 4 × 4 = 64 badges: frame 37, for example, is a Mist shield with
    // the monster emblem.
    const Rgba metals[4][2] = {{Gold, Orange}, {Mist, Stone}, {Tan, Bark}, {Orchid, Plum}};  // body, emblem
    const Rgba* m = metals[(i / 4) % 4];
    Canvas c(32, 32);
    std::vector<float> shape;
    switch (i % 4) {
        case 0: shape = StarPoints(15.5f, 15.5f, 16, 14, 12.5f); break;                       // rosette
        case 1: shape = {4, 3, 27, 3, 27, 16, 15.5f, 29, 4, 16}; break;                       // shield
        case 2: shape = StarPoints(15.5f, 15.5f, 3, 14, 14 * 0.866f, 30); break;               // hexagon
        default: shape = StarPoints(15.5f, 16.5f, 5, 15, 8); break;                            // star
    }
    c.FillPolygon(shape, m[0]);
    // The body is shaded and outlined before the emblem is added, so the emblem keeps its own
    // colours.
    ShadeAndOutline(c);
    switch (i / 16) {  // emblem
        case 0: {
            Canvas star(32, 32);
            star.FillPolygon(StarPoints(15.5f, 16, 5, 8, 3.5f), m[1]);
            star.Outline(Ink);
            c.Draw(star, 0, 0);
            break;
        }
        case 1: c.Draw(CrateSprite(false), 8, 9); break;
        // A part of the monster sprite is cut out so that it fits inside the 32-px badge.
        case 2: c.Draw(MonsterSprite(6, 0).Crop(2, 1, 14, 16), 9, 8); break;
        default: c.Draw(ItemSprite(3).Crop(1, 1, 14, 14), 9, 9); break;
    }
    return c;
}

}  // namespace

void MakeInterface(DataWriter& out) {
    Particles(out, "common/part-shapefull.png", Debris, true);
    Particles(out, "common/parts_shape.png", Shard, true);
    Particles(out, "common/parts_smoke.png", Smoke, false);
    Particles(out, "common/parts_cluster.png", Cluster, true);
    Particles(out, "common/parts_stars.png", Star, true);

    Sheet icons(128, 128, 16, 4);
    // Each 64-px icon is doubled to fill a 128-px frame.
    for (int i = 0; i < 16; ++i) icons.Put(i, Icon(i).Scaled(2));
    out.Picture("common/icons.png", icons);

    Sheet circles(256, 256, 4, 2);
    for (int i = 0; i < 4; ++i) circles.Put(i, Circle(i).Scaled(2));
    out.Picture("common/circle.png", circles);

    // Frames 0 to 47 hold the option icons and frame 48 holds the background tile. There are 49
    // frames, with seven to a row.
    Sheet options(68, 68, 49, 7);
    for (int i = 0; i < 48; ++i) options.Put(i, OptionIcon(i).Scaled(2));
    options.Put(48, WrapIntoFrame(OptionsTile().Scaled(2), 68));
    out.Picture("common/options.png", options);

    Sheet board(256, 256, 1, 1);
    board.Put(0, ScoreBoard().Scaled(2));
    out.Picture("common/scoreboard.png", board);

    Sheet badges(64, 64, 64, 8);
    // The 64 badges are laid out eight to a row.
    for (int i = 0; i < 64; ++i) badges.Put(i, Badge(i).Scaled(2));
    out.Picture("545/BadgesA.png", badges);
}

}  // namespace mkdata
