// gxtkSurface: one picture kept in memory (premultiplied by alpha) and, made lazily, one OpenGL texture
// of it. A texture belongs to the context it was made in: when the host makes a new context
// (glfwGraphicsSeq moves on) the next Bind rebuilds it from the kept pixels. Main thread only, except
// that pixels may be decoded elsewhere before SetData.
#pragma once

#include <vector>

#include "runtime/vesper.h"

class gxtkSurface : public Object {
public:
    ~gxtkSurface() override;

    virtual void Discard();
    virtual int Width() { return width; }
    virtual int Height() { return height; }
    virtual int Loaded() { return 1; }
    virtual int OnUnsafeLoadComplete();

    // Takes ownership of `data` (malloc'd, may be null) and premultiplies it in place.
    void SetData(unsigned char* data, int width, int height, int depth);
    // Writes w x h 32-bit ARGB words (rows `pitch` words apart) at (x, y) of an RGBA surface; other
    // surfaces, and rectangles that do not fit the surface, are left alone.
    void SetSubData(int x, int y, int w, int h, const unsigned* src, int pitch);
    void Bind();
    // True when every texel of the rectangle, and of the ring of texels around it that sampling at its
    // edges may reach (`ring` texels wide: 0 where the caller knows sampling stays inside), is fully
    // opaque: drawn at full alpha it covers what is below, so the renderer may skip blending. Pictures
    // without an alpha channel are opaque everywhere.
    bool Opaque(int x, int y, int w, int h, int ring = 1) const;

    unsigned char* pixels = nullptr;
    int width = 0, height = 0, depth = 0;
    int glFormat = 0;
    int contextSeq = -1;
    unsigned textureId = 0;
    float uScale = 0, vScale = 0;

private:
    void CountTranslucent();
    // Texels with alpha below 255 above and left of each corner, (width + 1) x (height + 1) counts;
    // empty for pictures without an alpha channel and for those written in place (never opaque).
    std::vector<int> translucentBefore;
};

// The smallest power of two not below n (1 for n <= 1).
int Pow2Size(int n);
