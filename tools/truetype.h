// TrueTypeFont: a font file rasterised with stb_truetype into coverage masks (white, alpha = coverage).
// A font that failed to load draws nothing: Valid() tells, and every call returns an empty canvas.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <stb_truetype.h>

#include "tools/canvas.h"

namespace mkdata {

struct GlyphMask {
    Canvas mask;       // white, alpha = coverage
    int left = 0;      // offset of the mask's left edge from the pen position, in pixels
    int top = 0;       // offset of the mask's top edge from the baseline (negative: above it)
    float advance = 0; // pen advance in pixels
};

class TrueTypeFont {
public:
    explicit TrueTypeFont(const std::string& path);
    bool Valid() const { return valid_; }

    // The glyph of a character at a pixel height (ascent minus descent), optionally squeezed sideways.
    GlyphMask Glyph(int codepoint, float pixelHeight, float widthFactor = 1.0f) const;
    // A line of text (Latin-1 characters) on a transparent canvas just big enough for it.
    Canvas Text(std::string_view text, float pixelHeight) const;
    // Height of a capital letter at the given pixel height.
    float CapHeight(float pixelHeight) const;

private:
    std::vector<unsigned char> data_;
    stbtt_fontinfo info_{};
    bool valid_ = false;
};

}  // namespace mkdata
