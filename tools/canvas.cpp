// Canvas drawing operations and PNG output through stb_image_write.
#include "tools/canvas.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

namespace mkdata {

// Negative sizes are clamped to zero and give an empty canvas. The pixel count is computed in
// size_t.
Canvas::Canvas(int width, int height, Rgba fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(size_t(width_) * height_, fill) {}

Rgba Canvas::Wrapped(int x, int y) const {
    // An empty canvas reads as clear, which also avoids taking a modulus by zero.
    if (width_ == 0 || height_ == 0) return kClear;
    x %= width_;
    y %= height_;
    // In C++ the result of % keeps the sign of the left operand: -1 % 20 is -1, and adding 20
    // gives 19.
    if (x < 0) x += width_;
    if (y < 0) y += height_;
    return pixels_[y * width_ + x];
}

void Canvas::Blend(int x, int y, Rgba c) {
    if (!Inside(x, y) || c.a == 0) return;
    Rgba& d = pixels_[y * width_ + x];
    // An opaque source replaces the pixel outright, and so does any source over a fully clear
    // pixel, alpha included.
    if (c.a == 255 || d.a == 0) {
        d = c;
        return;
    }
    // Straight-alpha source-over: the output alpha is sa + da(1 - sa). Each channel is weighted by
    // its share and then divided by the output alpha to get back to straight colour. White at
    // alpha 128 over opaque black gives oa = 1 and channels of 128.
    float sa = c.a / 255.f, da = d.a / 255.f;
    float oa = sa + da * (1 - sa);
    auto ch = [&](uint8_t s, uint8_t t) { return uint8_t(std::lround((s * sa + t * da * (1 - sa)) / oa)); };
    d = {ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), uint8_t(std::lround(oa * 255))};
}

void Canvas::Fill(Rgba c) { std::fill(pixels_.begin(), pixels_.end(), c); }

// The ranges are clipped to the canvas first, so a zero or negative width or height draws nothing.
void Canvas::FillRect(int x, int y, int w, int h, Rgba c) {
    for (int j = std::max(y, 0); j < std::min(y + h, height_); ++j)
        for (int i = std::max(x, 0); i < std::min(x + w, width_); ++i) Blend(i, j, c);
}

// Writes kClear directly, because Blend ignores a colour whose alpha is 0.
void Canvas::ClearRect(int x, int y, int w, int h) {
    for (int j = std::max(y, 0); j < std::min(y + h, height_); ++j)
        for (int i = std::max(x, 0); i < std::min(x + w, width_); ++i) pixels_[j * width_ + i] = kClear;
}

void Canvas::FrameRect(int x, int y, int w, int h, Rgba c) {
    FillRect(x, y, w, 1, c);
    FillRect(x, y + h - 1, w, 1, c);
    // The side bars are two pixels shorter than the rectangle, so translucent corners are not
    // blended a second time.
    FillRect(x, y + 1, 1, h - 2, c);
    FillRect(x + w - 1, y + 1, 1, h - 2, c);
}

void Canvas::FillEllipse(float cx, float cy, float rx, float ry, Rgba c) {
    if (rx <= 0 || ry <= 0) return;
    // The bounding box is clipped to the canvas. A pixel is filled when its normalised distance
    // from the centre is at most 1; a circle of radius 7 at an integer centre spans 7 pixels on
    // each side.
    int y0 = std::max(0, int(std::floor(cy - ry))), y1 = std::min(height_ - 1, int(std::ceil(cy + ry)));
    int x0 = std::max(0, int(std::floor(cx - rx))), x1 = std::min(width_ - 1, int(std::ceil(cx + rx)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float dx = (x - cx) / rx, dy = (y - cy) / ry;
            if (dx * dx + dy * dy <= 1.0f) Blend(x, y, c);
        }
}

void Canvas::Ring(float cx, float cy, float outer, float inner, Rgba c) {
    // The box is padded by one pixel. A pixel is kept when its distance from the centre lies
    // between inner and outer, both included.
    int y0 = std::max(0, int(cy - outer - 1)), y1 = std::min(height_ - 1, int(cy + outer + 1));
    int x0 = std::max(0, int(cx - outer - 1)), x1 = std::min(width_ - 1, int(cx + outer + 1));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float d = std::hypot(x - cx, y - cy);
            if (d <= outer && d >= inner) Blend(x, y, c);
        }
}

// Bresenham's line with a single error term. Both end points are drawn, and each pixel is blended
// exactly once.
void Canvas::Line(int x0, int y0, int x1, int y1, Rgba c) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    for (;;) {
        Blend(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

void Canvas::ThickLine(float x0, float y0, float x1, float y1, float width, Rgba c) {
    // Pixels within width/2 of the segment; each pixel is painted once so translucent lines stay even.
    float r = width / 2;
    int xa = std::max(0, int(std::min(x0, x1) - r - 1)), xb = std::min(width_ - 1, int(std::max(x0, x1) + r + 1));
    int ya = std::max(0, int(std::min(y0, y1) - r - 1)), yb = std::min(height_ - 1, int(std::max(y0, y1) + r + 1));
    float vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) {
            // t is the pixel's projection onto the segment, clamped to [0, 1], so the test uses
            // the distance to the nearest point on the segment. A zero-length segment becomes a
            // disc at (x0, y0).
            float t = len2 > 0 ? std::clamp(((x - x0) * vx + (y - y0) * vy) / len2, 0.f, 1.f) : 0.f;
            if (std::hypot(x - (x0 + t * vx), y - (y0 + t * vy)) <= r) Blend(x, y, c);
        }
}

void Canvas::FillPolygon(const std::vector<float>& p, Rgba c) {
    // An odd last value is ignored. Fewer than three points draw nothing.
    size_t n = p.size() / 2;
    if (n < 3) return;
    for (int y = 0; y < height_; ++y) {
        // Each row is sampled at its vertical centre. The crossings are sorted and filled in
        // pairs, which is what makes the fill follow the even-odd rule.
        float sy = y + 0.5f;
        std::vector<float> xs;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
            // The half-open test counts a vertex lying on the scanline once, and skips horizontal
            // edges, so yj - yi is never zero here.
            if ((yi > sy) != (yj > sy)) xs.push_back(xi + (sy - yi) / (yj - yi) * (xj - xi));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            for (int x = std::max(0, int(std::ceil(xs[k] - 0.5f))); x < std::min(width_, int(std::ceil(xs[k + 1] - 0.5f)));
                 ++x)
                Blend(x, y, c);
    }
}

// Each destination pixel maps back to the source by integer division, and mirroring flips the
// source column. Clear source pixels leave the destination as it was.
void Canvas::Draw(const Canvas& src, int x, int y, int scale, bool mirror) {
    scale = std::max(scale, 1);
    for (int j = 0; j < src.height_ * scale; ++j)
        for (int i = 0; i < src.width_ * scale; ++i) {
            int sx = i / scale, sy = j / scale;
            if (mirror) sx = src.width_ - 1 - sx;
            Blend(x + i, y + j, src.pixels_[sy * src.width_ + sx]);
        }
}

// Set clips, so a source that overhangs the canvas is cut off.
void Canvas::Paste(const Canvas& src, int x, int y) {
    for (int j = 0; j < src.height_; ++j)
        for (int i = 0; i < src.width_; ++i) Set(x + i, y + j, src.pixels_[j * src.width_ + i]);
}

// Neighbours are read from a snapshot, so pixels coloured in this pass do not spread the outline
// further. Only pixels with alpha 0 can take the colour, and a neighbour counts only when its
// alpha is above 127. Neighbours outside the canvas read as clear.
void Canvas::Outline(Rgba c, bool diagonal) {
    Canvas before = *this;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            if (before.Get(x, y).a != 0) continue;
            bool touch = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && (diagonal || !dx || !dy)) touch |= before.Get(x + dx, y + dy).a > 127;
            if (touch) Set(x, y, c);
        }
}

void Canvas::Replace(Rgba from, Rgba to) { std::replace(pixels_.begin(), pixels_.end(), from, to); }

// Nearest neighbour: output pixel (x, y) copies source pixel (x / factor, y / factor).
Canvas Canvas::Scaled(int factor) const {
    Canvas out(width_ * factor, height_ * factor);
    for (int y = 0; y < out.height_; ++y)
        for (int x = 0; x < out.width_; ++x) out.pixels_[y * out.width_ + x] = Get(x / factor, y / factor);
    return out;
}

// Colour is averaged weighted by alpha, so clear pixels do not darken the result, while alpha is
// the plain mean. One opaque red pixel and three clear ones give red at alpha 63. Rows and columns
// past the last whole block are dropped.
Canvas Canvas::Reduced(int factor) const {
    Canvas out(width_ / factor, height_ / factor);
    for (int y = 0; y < out.height_; ++y)
        for (int x = 0; x < out.width_; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < factor; ++j)
                for (int i = 0; i < factor; ++i) {
                    Rgba p = Get(x * factor + i, y * factor + j);
                    r += p.r * p.a, g += p.g * p.a, b += p.b * p.a, a += p.a;
                }
            if (a > 0)
                out.pixels_[y * out.width_ + x] = {uint8_t(r / a), uint8_t(g / a), uint8_t(b / a),
                                                   uint8_t(a / (factor * factor))};
        }
    return out;
}

// The target is clear, and Blend copies onto clear pixels, so the result is an exact mirror image.
Canvas Canvas::Mirrored() const {
    Canvas out(width_, height_);
    out.Draw(*this, 0, 0, 1, true);
    return out;
}

// Parts of the rectangle outside this canvas come out clear, because Get returns kClear there.
Canvas Canvas::Crop(int x, int y, int w, int h) const {
    Canvas out(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) out.Set(i, j, Get(x + i, y + j));
    return out;
}

// An empty canvas returns false instead of writing a file. The row stride is four bytes per pixel,
// matching the r, g, b, a bytes of each Rgba.
bool Canvas::SavePng(const std::string& path) const {
    if (width_ == 0 || height_ == 0) return false;
    return stbi_write_png(path.c_str(), width_, height_, 4, pixels_.data(), width_ * 4) != 0;
}

// The row count is rounded up: 49 frames in 7 columns give 7 rows, and 4 frames in 2 columns give
// 2.
Sheet::Sheet(int frameWidth, int frameHeight, int frames, int columns)
    : frameW_(frameWidth),
      frameH_(frameHeight),
      frames_(frames),
      columns_(columns),
      picture_(frameWidth * columns, frameHeight * ((frames + columns - 1) / columns)) {}

// Frame numbers out of range are ignored. Cropping stops larger art from spilling into
// neighbouring frames and leaves the rest of a smaller frame clear. Paste replaces the frame's
// pixels instead of blending over them.
void Sheet::Put(int frame, const Canvas& art) {
    if (frame < 0 || frame >= frames_) return;
    Canvas cell = art.Crop(0, 0, frameW_, frameH_);
    picture_.Paste(cell, frame % columns_ * frameW_, frame / columns_ * frameH_);
}

Canvas Sheet::Frame(int frame) const {
    // With 2 columns, frame 5 is column 1 of row 2. Areas outside the picture come back clear.
    return picture_.Crop(frame % columns_ * frameW_, frame / columns_ * frameH_, frameW_, frameH_);
}

}  // namespace mkdata
