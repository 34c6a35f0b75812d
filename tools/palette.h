// The one palette every picture of the game is drawn from: 32 colours in ramps (greys, browns, reds,
// greens, blues, purples). Pixel art uses these colours only; glyph edges and soft effects vary the alpha.
#pragma once

#include <array>

#include "tools/canvas.h"

namespace mkdata {

constexpr Rgba Hex(unsigned rgb) { return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255}; }

namespace pal {
constexpr Rgba Ink = Hex(0x0d0b14);  // outlines, the darkest shadow
constexpr Rgba Night = Hex(0x1f1a2e);
constexpr Rgba Slate = Hex(0x3a3150);
constexpr Rgba Stone = Hex(0x5c5470);
constexpr Rgba Ash = Hex(0x8a8499);
constexpr Rgba Mist = Hex(0xc7c2d1);
constexpr Rgba White = Hex(0xf4f1ea);
constexpr Rgba Maroon = Hex(0x3b1e22);
constexpr Rgba Brick = Hex(0x6b2e2b);
constexpr Rgba Rust = Hex(0xa4442f);
constexpr Rgba Orange = Hex(0xd9673b);
constexpr Rgba Amber = Hex(0xf0a050);
constexpr Rgba Gold = Hex(0xf7d674);
constexpr Rgba Bark = Hex(0x5a3a22);
constexpr Rgba Wood = Hex(0x8c5a34);
constexpr Rgba Tan = Hex(0xc08a52);
constexpr Rgba Pine = Hex(0x1e3b2a);
constexpr Rgba Moss = Hex(0x2f6b3a);
constexpr Rgba Leaf = Hex(0x5aa544);
constexpr Rgba Lime = Hex(0xa6d95b);
constexpr Rgba Deep = Hex(0x16304a);
constexpr Rgba Blue = Hex(0x24578a);
constexpr Rgba Sky = Hex(0x3f8fd0);
constexpr Rgba Ice = Hex(0x84d0f0);
constexpr Rgba Plum = Hex(0x3a1f4d);
constexpr Rgba Violet = Hex(0x6d3a8c);
constexpr Rgba Orchid = Hex(0xb060c0);
constexpr Rgba Pink = Hex(0xe890c8);
constexpr Rgba Crimson = Hex(0x8a1f3a);
constexpr Rgba Red = Hex(0xd83848);
constexpr Rgba Teal = Hex(0x2c6e6a);
constexpr Rgba Mint = Hex(0x58b8a0);
}  // namespace pal

constexpr std::array<Rgba, 32> kPalette = {
    pal::Ink,  pal::Night, pal::Slate, pal::Stone,  pal::Ash,    pal::Mist,  pal::White,   pal::Maroon,
    pal::Brick, pal::Rust, pal::Orange, pal::Amber, pal::Gold,   pal::Bark,  pal::Wood,    pal::Tan,
    pal::Pine, pal::Moss,  pal::Leaf,  pal::Lime,   pal::Deep,   pal::Blue,  pal::Sky,     pal::Ice,
    pal::Plum, pal::Violet, pal::Orchid, pal::Pink, pal::Crimson, pal::Red,  pal::Teal,    pal::Mint};

}  // namespace mkdata
