// Noise, ramps, shading and the row-of-characters sprite reader.
#include "tools/pixelart.h"

#include <cstdint>
#include <vector>

namespace mkdata {

// Multiplies and xors the three inputs, mixes the bits, then keeps the low 24 bits over 2^24. The
// result lies in 0 up to but not including 1, and every such value is exact in a float.
float Hash(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ uint32_t(seed) * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xffffff) / float(0x1000000);
}

namespace {
const std::vector<std::vector<Rgba>>& Ramps() {
    using namespace pal;
    static const std::vector<std::vector<Rgba>> ramps = {
        {Ink, Night, Slate, Stone, Ash, Mist, White}, {Maroon, Brick, Rust, Orange, Amber, Gold},
        {Bark, Wood, Tan, Amber},                     {Pine, Moss, Leaf, Lime},
        {Deep, Blue, Sky, Ice, White},                {Plum, Violet, Orchid, Pink},
        {Maroon, Crimson, Red, Pink},                 {Deep, Teal, Mint, Ice}};
    return ramps;
}

// Moves one place along the first ramp that holds c at full alpha, then gives the result c's alpha
// back. A colour found in two ramps follows the earlier one, so Darker(Amber) is Orange, not Tan.
Rgba Step(Rgba c, int direction) {
    for (const auto& ramp : Ramps())
        for (size_t i = 0; i < ramp.size(); ++i)
            if (ramp[i] == c.WithAlpha(255)) {
                long j = long(i) + direction;
                if (j < 0 || j >= long(ramp.size())) return c;
                return ramp[j].WithAlpha(c.a);
            }
    return c;
}
}  // namespace

Rgba Lighter(Rgba c) { return Step(c, 1); }
Rgba Darker(Rgba c) { return Step(c, -1); }


Canvas FromRows(std::initializer_list<std::string_view> rows, const std::map<char, Rgba>& legend) {
    size_t width = 0;
    // Rows may differ in length and the canvas takes the longest one. A character missing from the
    // legend leaves its pixel untouched.
    for (auto r : rows) width = std::max(width, r.size());
    Canvas c(int(width), int(rows.size()));
    int y = 0;
    for (auto r : rows) {
        for (size_t x = 0; x < r.size(); ++x) {
            auto it = legend.find(r[x]);
            if (it != legend.end()) c.Set(int(x), y, it->second);
        }
        ++y;
    }
    return c;
}

void ShadeAndOutline(Canvas& c) {
    // Tests read the unchanged copy, so a pixel already lit or darkened never changes what its
    // neighbours see. A gap above or to the left wins over one below or to the right.
    Canvas before = c;
    auto solid = [&](int x, int y) { return before.Get(x, y).a > 127; };
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            Rgba p = before.Get(x, y);
            if (p.a <= 127 || p == pal::Ink) continue;
            if (!solid(x, y - 1) || !solid(x - 1, y))
                c.Set(x, y, Lighter(p));
            else if (!solid(x, y + 1) || !solid(x + 1, y))
                c.Set(x, y, Darker(p));
        }
    c.Outline(pal::Ink);
}

Canvas WrapIntoFrame(const Canvas& pattern, int frameSize) {
    Canvas out(frameSize, frameSize);
    // For a 16-pixel pattern in a 20-pixel frame the margin is 2, so frame pixel 0 reads pattern
    // pixel -2.
    int margin = (frameSize - pattern.Width()) / 2;
    for (int y = 0; y < frameSize; ++y)
        for (int x = 0; x < frameSize; ++x) out.Set(x, y, pattern.Wrapped(x - margin, y - margin));
    return out;
}

}  // namespace mkdata
