// Canvas: an RGBA picture with the few drawing operations the asset generator needs, and Sheet, a strip
// of equal frames laid out left to right, top to bottom, as the game's image loader reads them.
// Colours are straight (not premultiplied) RGBA bytes; every drawing call clips to the canvas.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkdata {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Rgba&) const = default;
    constexpr Rgba WithAlpha(uint8_t alpha) const { return {r, g, b, alpha}; }
};

constexpr Rgba kClear{0, 0, 0, 0};

class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height, Rgba fill = kClear);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    Rgba Get(int x, int y) const { return Inside(x, y) ? pixels_[y * width_ + x] : kClear; }
    // Like Get, with coordinates taken modulo the size: the canvas as an endless tiling.
    Rgba Wrapped(int x, int y) const;
    void Set(int x, int y, Rgba c) {
        if (Inside(x, y)) pixels_[y * width_ + x] = c;
    }
    // Source-over compositing of c onto the pixel.
    void Blend(int x, int y, Rgba c);
    const std::vector<Rgba>& Pixels() const { return pixels_; }

    void Fill(Rgba c);
    void FillRect(int x, int y, int w, int h, Rgba c);
    void FrameRect(int x, int y, int w, int h, Rgba c);
    // Makes the rectangle transparent (drawing with a clear colour would change nothing).
    void ClearRect(int x, int y, int w, int h);
    // Ellipse centred on (cx, cy) with radii rx, ry, in pixel-centre coordinates.
    void FillEllipse(float cx, float cy, float rx, float ry, Rgba c);
    void FillCircle(float cx, float cy, float r, Rgba c) { FillEllipse(cx, cy, r, r, c); }
    void Ring(float cx, float cy, float outer, float inner, Rgba c);
    void Line(int x0, int y0, int x1, int y1, Rgba c);
    // A line of the given width (a chain of discs); smooth enough for icon art.
    void ThickLine(float x0, float y0, float x1, float y1, float width, Rgba c);
    // Filled polygon by the even-odd rule; points are x, y pairs.
    void FillPolygon(const std::vector<float>& points, Rgba c);

    // Draws src with its top-left corner at (x, y), blending, scaled by a whole factor and mirrored on request.
    void Draw(const Canvas& src, int x, int y, int scale = 1, bool mirror = false);
    // Copies src without blending.
    void Paste(const Canvas& src, int x, int y);
    // Every clear pixel that touches an opaque one (four neighbours, or eight with diagonal) takes c.
    void Outline(Rgba c, bool diagonal = false);
    // Replaces every pixel equal to from by to.
    void Replace(Rgba from, Rgba to);
    Canvas Scaled(int factor) const;
    // Area-averaged reduction to width / factor by height / factor.
    Canvas Reduced(int factor) const;
    Canvas Mirrored() const;
    Canvas Crop(int x, int y, int w, int h) const;

    bool SavePng(const std::string& path) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<Rgba> pixels_;
};

// A strip of frames. Frame i sits at column i mod columns, row i div columns.
class Sheet {
public:
    Sheet(int frameWidth, int frameHeight, int frames, int columns);

    int FrameWidth() const { return frameW_; }
    int FrameHeight() const { return frameH_; }
    int Frames() const { return frames_; }
    void Put(int frame, const Canvas& art);
    Canvas Frame(int frame) const;
    const Canvas& Picture() const { return picture_; }

private:
    int frameW_, frameH_, frames_, columns_;
    Canvas picture_;
};

}  // namespace mkdata
