// gxtkGraphics: the render device. Primitives are transformed on the CPU and collected into one vertex
// batch per primitive kind, texture and opacity, which goes to OpenGL (1.x client arrays) in a single
// draw call when a different kind, texture or opacity, a full batch, a blend or scissor change, a
// read-back or the end of the frame forces it out. Untextured primitives at full alpha, and quads of
// fully opaque texels at full alpha, are drawn without blending, a full-window opaque rectangle becomes
// a clear, textured quads wholly outside the window are left out and an opaque quad's band that a later
// one in its batch covers is cut away: the same pixels for less work in a software rasteriser. Drawing
// allocates nothing.
// Main thread only, between BeginRender and EndRender.
#pragma once

#include <cstdint>

#include "device/surface.h"

struct BatchVertex {
    float x, y;     // window pixels, y down, already transformed
    float u, v;     // texture coordinates (0 when untextured)
    uint32_t rgba;  // premultiplied colour: R in the low byte, A in the high byte
};
static_assert(sizeof(BatchVertex) == 20);

class gxtkGraphics : public Object {
public:
    static constexpr int kMaxVertices = 1024;
    static constexpr int kMaxQuads = kMaxVertices / 4;

    gxtkGraphics();
    void mark() override;

    virtual int Width() { return width; }
    virtual int Height() { return height; }
    virtual int BeginRender();
    virtual void EndRender();
    virtual void DiscardGraphics() {}

    virtual gxtkSurface* LoadSurface(const String& path);
    virtual gxtkSurface* CreateSurface(int width, int height);
    virtual bool LoadSurface__UNSAFE__(gxtkSurface* surface, const String& path);

    virtual int Cls(float r, float g, float b);
    virtual int SetAlpha(float alpha);
    virtual int SetColor(float r, float g, float b);
    virtual int SetBlend(int blend);
    virtual int SetScissor(int x, int y, int w, int h);
    virtual int SetMatrix(float ix, float iy, float jx, float jy, float tx, float ty);

    virtual int DrawPoint(float x, float y);
    virtual int DrawRect(float x, float y, float w, float h);
    virtual int DrawLine(float x1, float y1, float x2, float y2);
    virtual int DrawOval(float x, float y, float w, float h);
    virtual int DrawPoly(Array<float> verts);
    virtual int DrawPoly2(Array<float> verts, gxtkSurface* surface, int srcx, int srcy);
    virtual int DrawSurface(gxtkSurface* surface, float x, float y);
    virtual int DrawSurface2(gxtkSurface* surface, float x, float y, int srcx, int srcy, int srcw, int srch);

    // Copies a window rectangle into `pixels` from `offset`, rows `pitch` apart, top row first, as ARGB
    // words. A rectangle that would not fit the array copies nothing.
    virtual int ReadPixels(Array<int> pixels, int x, int y, int w, int h, int offset, int pitch);
    virtual int WritePixels2(gxtkSurface* surface, Array<int> pixels, int x, int y, int w, int h, int offset,
                             int pitch);

    int width = 0, height = 0;
    uint32_t color = 0;
    float r = 0, g = 0, b = 0;
    float alpha = 0;
    float ix = 1, iy = 0, jx = 0, jy = 1, tx = 0, ty = 0;
    bool tformed = false;
    BatchVertex batchVertices[kMaxVertices];
    uint16_t quadIndexTable[kMaxQuads * 6];
    int batchKind = 0;
    int batchCount = 0;
    bool batchOpaque = false;
    Ref<gxtkSurface> batchSurface;
    int blendMode = 0;
    // Off, every primitive is blended and drawn: for comparing the pictures of both ways.
    bool opaqueShortcuts = true;

private:
    void PackColor();
    // Room for `count` vertices of `kind` with `surface`, flushing first if the batch cannot take them.
    BatchVertex* Begin(int kind, int count, gxtkSurface* surface, bool opaque = false);
    void Flush();
    void TrimHidden();
    void Put(BatchVertex* v, float x, float y, float u = 0, float w = 0);
    // A textured quad from (x0, y0) to (x1, y1) showing the source rectangle srcx, srcy, srcw x srch;
    // none when it lies wholly outside the window.
    void PutQuad(gxtkSurface* surface, float x0, float y0, float x1, float y1, int srcx, int srcy, int srcw,
                 int srch);
    // Whether a primitive at the current colour and blend, untextured or of opaque texels, may skip
    // blending.
    bool OpaqueInk() const { return opaqueShortcuts && blendMode == 0 && color >> 24 == 255; }
    // Clears the window instead when the rectangle, opaque, covers all of it; false otherwise.
    bool ClearsWindow(float x, float y, float w, float h);
};
