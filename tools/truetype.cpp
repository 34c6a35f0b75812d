// Glyph rasterisation with stb_truetype.
#include "tools/truetype.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace mkdata {

// On an unreadable or empty file, valid_ stays false. stb_truetype keeps pointing into data_, so
// the buffer lives as long as the font.
TrueTypeFont::TrueTypeFont(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Only the first font of a collection is used.
    int offset = data_.empty() ? -1 : stbtt_GetFontOffsetForIndex(data_.data(), 0);
    valid_ = offset >= 0 && stbtt_InitFont(&info_, data_.data(), offset) != 0;
}

GlyphMask TrueTypeFont::Glyph(int codepoint, float pixelHeight, float widthFactor) const {
    GlyphMask g;
    if (!valid_) return g;
    // This scale makes ascent minus descent equal pixelHeight.
    float scale = stbtt_ScaleForPixelHeight(&info_, pixelHeight);
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info_, codepoint, &advance, &bearing);
    g.advance = advance * scale * widthFactor;
    int x0, y0, x1, y1;
    // widthFactor scales only x. The box is in pixels relative to the pen and the baseline, with
    // y0 negative above the baseline.
    stbtt_GetCodepointBitmapBox(&info_, codepoint, scale * widthFactor, scale, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    // Blank glyphs such as space return no mask but keep their advance.
    if (w <= 0 || h <= 0) return g;
    std::vector<unsigned char> cover(size_t(w) * h);
    stbtt_MakeCodepointBitmap(&info_, cover.data(), w, h, w, scale * widthFactor, scale, codepoint);
    g.mask = Canvas(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g.mask.Set(x, y, Rgba{255, 255, 255, cover[y * w + x]});
    g.left = x0;
    g.top = y0;
    return g;
}

Canvas TrueTypeFont::Text(std::string_view text, float pixelHeight) const {
    if (!valid_ || text.empty()) return {};
    float scale = stbtt_ScaleForPixelHeight(&info_, pixelHeight);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info_, &ascent, &descent, &gap);
    // One pixel of margin is left above the tallest ascent and, through the pen's start at 1, on
    // the left.
    int baseline = int(std::ceil(ascent * scale)) + 1;
    float pen = 1;
    std::vector<std::pair<GlyphMask, float>> glyphs;
    for (size_t i = 0; i < text.size(); ++i) {
        int cp = static_cast<unsigned char>(text[i]);
        GlyphMask g = Glyph(cp, pixelHeight);
        glyphs.push_back({g, pen});
        pen += g.advance;
        // Kerning between this character and the next one is scaled from font units.
        if (i + 1 < text.size())
            pen += scale * stbtt_GetCodepointKernAdvance(&info_, cp, static_cast<unsigned char>(text[i + 1]));
    }
    // descent is negative, so -descent·scale is the depth below the baseline. Two extra pixels
    // keep a margin right and below.
    Canvas out(int(std::ceil(pen)) + 2, baseline + int(std::ceil(-descent * scale)) + 2);
    for (auto& [g, x] : glyphs) out.Draw(g.mask, int(std::lround(x)) + g.left, baseline + g.top);
    return out;
}

float TrueTypeFont::CapHeight(float pixelHeight) const {
    if (!valid_) return 0;
    int x0, y0, x1, y1;
    if (!stbtt_GetCodepointBox(&info_, 'H', &x0, &y0, &x1, &y1)) return 0;
    // y1 of the capital H box is its top in font units, with y pointing up. A missing glyph gives
    // 0.
    return y1 * stbtt_ScaleForPixelHeight(&info_, pixelHeight);
}

}  // namespace mkdata
