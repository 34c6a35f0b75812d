// Helpers shared by the pixel-art generators: repeatable noise, palette ramps, shading of blobs and
// sprites written as rows of characters. Everything is deterministic: the same build gives the same bytes.
#pragma once

#include <initializer_list>
#include <map>
#include <string_view>

#include "tools/canvas.h"
#include "tools/palette.h"

namespace mkdata {

// A repeatable pseudo-random value in 0..1 for integer coordinates and a seed.
float Hash(int x, int y, int seed);

// The next lighter or darker colour of c's ramp in the palette (c itself at the end of a ramp).
Rgba Lighter(Rgba c);
Rgba Darker(Rgba c);

// Rows of characters, one per pixel line; each character is looked up in the legend ('.' and ' ' are clear).
Canvas FromRows(std::initializer_list<std::string_view> rows, const std::map<char, Rgba>& legend);

// Lights the upper-left rim of every opaque shape and darkens its lower-right rim, then outlines it in ink:
// the finishing pass that gives every sprite the same look.
void ShadeAndOutline(Canvas& c);

// A picture that repeats every period pixels, drawn into a frame with a margin on each side so that
// frames placed period pixels apart overlap exactly (the game draws 20-pixel tiles 16 pixels apart).
Canvas WrapIntoFrame(const Canvas& pattern, int frameSize);

}  // namespace mkdata
