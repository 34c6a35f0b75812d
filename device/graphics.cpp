// The batched renderer: colour packing, CPU transforms, the batch and its flush rules, frame set-up and
// read-back.
#include "device/graphics.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "host/nxgame.h"

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

namespace {

constexpr int kPoint = 1, kLine = 2, kTriangle = 3, kQuad = 4;

// Sampled nearest, a quad reads only its source rectangle's texels when every pixel centre it covers
// lies at least this far inside its edges, in pixels and in texels: far beyond the rasteriser's
// sub-pixel snapping and the rounding of interpolated texture coordinates.
constexpr float kSafeMargin = 1.0f / 64;

// The distance from the span lo..hi (window pixels) to the nearest pixel centres inside it, at either
// end; a span that holds no centre covers nothing, and any margin will do.
float CentreMargin(float lo, float hi) {
    float first = std::ceil(lo - 0.5f) + 0.5f, last = std::floor(hi - 0.5f) + 0.5f;
    if (first > hi) return HUGE_VALF;
    return std::fmin(first - lo, hi - last);
}

// Whether a span of window pixels from lo to hi showing `texels` texels keeps the pixel centres it
// covers safely inside its ends, in both units.
bool SamplesInside(float lo, float hi, int texels) {
    float margin = CentreMargin(std::fmin(lo, hi), std::fmax(lo, hi));
    return margin >= kSafeMargin && margin * static_cast<float>(texels) >= kSafeMargin * std::fabs(hi - lo);
}

}  // namespace

gxtkGraphics::gxtkGraphics() {
    if (NxGame* host = NxGame::Game()) {
        width = host->GetDeviceWidth();
        height = host->GetDeviceHeight();
    }
    for (int q = 0; q < kMaxQuads; ++q) {
        auto k = static_cast<uint16_t>(q * 4);
        uint16_t* e = quadIndexTable + q * 6;
        e[0] = k, e[1] = k + 1, e[2] = k + 2, e[3] = k, e[4] = k + 2, e[5] = k + 3;
    }
}

void gxtkGraphics::mark() {
    Object::mark();
    gc_mark_q(batchSurface);
}

int gxtkGraphics::BeginRender() {
    DBG_FRAME("gxtkGraphics.BeginRender", this);
    if (NxGame* host = NxGame::Game()) {
        width = host->GetDeviceWidth();
        height = host->GetDeviceHeight();
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(BatchVertex), &batchVertices[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(BatchVertex), &batchVertices[0].u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(BatchVertex), &batchVertices[0].rgba);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    blendMode = 0;
    glDisable(GL_TEXTURE_2D);
    batchCount = 0;
    return 1;
}

void gxtkGraphics::EndRender() { Flush(); }

// ---- surfaces ---------------------------------------------------------------------------------------

gxtkSurface* gxtkGraphics::LoadSurface(const String& path) {
    DBG_FRAME("gxtkGraphics.LoadSurface", this, path);
    auto* surface = new gxtkSurface;
    if (!LoadSurface__UNSAFE__(surface, path)) return nullptr;
    surface->Bind();
    return surface;
}

bool gxtkGraphics::LoadSurface__UNSAFE__(gxtkSurface* surface, const String& path) {
    int w = 0, h = 0, d = 0;
    unsigned char* data = NxGame::Game()->LoadImageData(path, &w, &h, &d);
    if (!data) return false;
    surface->SetData(data, w, h, d);
    return true;
}

gxtkSurface* gxtkGraphics::CreateSurface(int w, int h) {
    DBG_FRAME("gxtkGraphics.CreateSurface", this, w, h);
    auto* surface = new gxtkSurface;
    surface->SetData(nullptr, w, h, 4);
    surface->Bind();
    return surface;
}

int gxtkGraphics::WritePixels2(gxtkSurface* surface, Array<int> pixels, int x, int y, int w, int h,
                               int offset, int pitch) {
    DBG_FRAME("gxtkGraphics.WritePixels2", this, surface, pixels, x, y, w, h, offset, pitch);
    if (w <= 0 || h <= 0 || offset < 0 || pitch < 0 ||
        int64_t{offset} + int64_t{h - 1} * pitch + w > pixels.Length()) {
        return 0;  // the source rectangle must lie inside the array
    }
    surface->SetSubData(x, y, w, h, reinterpret_cast<const unsigned*>(&pixels[offset]), pitch);
    return 0;
}

// ---- state --------------------------------------------------------------------------------------------

void gxtkGraphics::PackColor() {
    color = static_cast<uint32_t>(static_cast<int>(alpha * 255)) << 24 |
            static_cast<uint32_t>(static_cast<int>(b * alpha)) << 16 |
            static_cast<uint32_t>(static_cast<int>(g * alpha)) << 8 |
            static_cast<uint32_t>(static_cast<int>(r * alpha));
}

int gxtkGraphics::Cls(float red, float green, float blue) {
    batchCount = 0;
    glClearColor(red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return 0;
}

int gxtkGraphics::SetAlpha(float a) {
    alpha = a;
    PackColor();
    return 0;
}

int gxtkGraphics::SetColor(float red, float green, float blue) {
    r = red, g = green, b = blue;
    PackColor();
    return 0;
}

int gxtkGraphics::SetBlend(int blend) {
    Flush();
    blendMode = blend;
    if (blend == 1) {
        glBlendFunc(GL_ONE, GL_ONE);
    } else {
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    return 0;
}

int gxtkGraphics::SetScissor(int x, int y, int w, int h) {
    Flush();
    if (x == 0 && y == 0 && w == Width() && h == Height()) {
        glDisable(GL_SCISSOR_TEST);
    } else {
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, Height() - y - h, w, h);
    }
    return 0;
}

int gxtkGraphics::SetMatrix(float mix, float miy, float mjx, float mjy, float mtx, float mty) {
    ix = mix, iy = miy, jx = mjx, jy = mjy, tx = mtx, ty = mty;
    tformed = !(ix == 1 && iy == 0 && jx == 0 && jy == 1 && tx == 0 && ty == 0);
    return 0;
}

// ---- the batch ------------------------------------------------------------------------------------------

BatchVertex* gxtkGraphics::Begin(int kind, int count, gxtkSurface* surface, bool opaque) {
    if (kind != batchKind || surface != batchSurface.get() || opaque != batchOpaque ||
        batchCount + count > kMaxVertices) {
        Flush();
        batchKind = kind;
        batchSurface = surface;
        batchOpaque = opaque;
    }
    BatchVertex* v = batchVertices + batchCount;
    batchCount += count;
    return v;
}

// The edges of an unrotated quad as PutQuad and DrawRect lay out its corners (top left, top right,
// bottom right, bottom left, in either direction of either axis), with its texture coordinates; false
// for a quad of another shape.
struct QuadBox {
    float left, top, right, bottom;
    bool Of(const BatchVertex* q) {
        if (q[0].y != q[1].y || q[2].y != q[3].y || q[0].x != q[3].x || q[1].x != q[2].x ||
            q[0].u != q[3].u || q[1].u != q[2].u || q[0].v != q[1].v || q[2].v != q[3].v) {
            return false;
        }
        left = std::fmin(q[0].x, q[1].x), right = std::fmax(q[0].x, q[1].x);
        top = std::fmin(q[0].y, q[2].y), bottom = std::fmax(q[0].y, q[2].y);
        return true;
    }
};

// Whether every pixel centre from lo to hi (exclusive) maps, through the texel coordinate that runs
// from t0 at p0 to t1 at p1, well away from the texels' borders: moving an edge of the quad then
// changes no texel its interpolated coordinate picks.
bool ClearOfTexelBorders(float lo, float hi, float p0, float p1, float t0, float t1) {
    float perPixel = (t1 - t0) / (p1 - p0);
    for (float c = std::ceil(lo - 0.5f) + 0.5f; c < hi; c += 1) {
        float t = t0 + (c - p0) * perPixel;
        if (std::fabs(t - std::round(t)) < kSafeMargin) return false;
    }
    return true;
}

// Moves the corners on edge `from` of the axis (0 x, 1 y) to `to`, with their texture coordinate on the
// same line as before, if the pixels the quad keeps pick the same texels; texel units per coordinate unit
// `texels` (0 untextured).
void MoveEdge(BatchVertex* q, int axis, float from, float to, float texels) {
    auto pos = [axis](BatchVertex& v) -> float& { return axis == 0 ? v.x : v.y; };
    auto tex = [axis](BatchVertex& v) -> float& { return axis == 0 ? v.u : v.v; };
    int at = pos(q[0]) == from ? 0 : 2, other = 2 - at;
    float p0 = pos(q[other]), t0 = tex(q[other]), p1 = from, t1 = tex(q[at]);
    float t = t0 + (to - p0) * ((t1 - t0) / (p1 - p0));
    if (texels > 0 &&
        !ClearOfTexelBorders(std::fmin(p0, to), std::fmax(p0, to), p0, p1, t0 * texels, t1 * texels)) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (pos(q[i]) == from) pos(q[i]) = to, tex(q[i]) = t;
    }
}

void gxtkGraphics::Flush() {
    if (batchCount == 0) return;
    if (opaqueShortcuts && batchOpaque && batchKind == kQuad) TrimHidden();
    if (batchSurface) {
        glEnable(GL_TEXTURE_2D);
        batchSurface->Bind();
    }
    // Full alpha over ONE, ONE_MINUS_SRC_ALPHA leaves exactly the source: blending changes nothing.
    if (batchOpaque) glDisable(GL_BLEND);
    switch (batchKind) {
        case kPoint:
            glDrawArrays(GL_POINTS, 0, batchCount);
            break;
        case kLine:
            glDrawArrays(GL_LINES, 0, batchCount);
            break;
        case kTriangle:
            glDrawArrays(GL_TRIANGLES, 0, batchCount);
            break;
        case kQuad:
            glDrawElements(GL_TRIANGLES, batchCount / 4 * 6, GL_UNSIGNED_SHORT, quadIndexTable);
            break;
        default:
            for (int first = 0; first < batchCount; first += batchKind) {
                glDrawArrays(GL_TRIANGLE_FAN, first, batchKind);
            }
    }
    if (batchSurface) glDisable(GL_TEXTURE_2D);
    if (batchOpaque) glEnable(GL_BLEND);
    batchCount = 0;
}

// In a batch of opaque quads each one overwrites whatever earlier ones drew beneath it, so an earlier
// quad's band along an edge that one later quad covers across the quad's whole width or height need
// not be shaded: the edge moves in to meet the later quad. Tiles drawn overlapping their neighbours lose
// their hidden margins this way. Each quad looks at the few dozen drawn after it.
void gxtkGraphics::TrimHidden() {
    constexpr int kLookAhead = 48 * 4;
    float texelsX = batchSurface ? 1 / batchSurface->uScale : 0,
          texelsY = batchSurface ? 1 / batchSurface->vScale : 0;
    for (int a = 0; a < batchCount; a += 4) {
        BatchVertex* q = batchVertices + a;
        QuadBox box;
        if (!box.Of(q)) continue;
        for (int b = a + 4; b < batchCount && b <= a + kLookAhead; b += 4) {
            QuadBox later;
            if (!later.Of(batchVertices + b)) continue;
            bool acrossX = later.left <= box.left && later.right >= box.right;
            bool acrossY = later.top <= box.top && later.bottom >= box.bottom;
            if (acrossX && later.top > box.top && later.top < box.bottom && later.bottom >= box.bottom) {
                MoveEdge(q, 1, box.bottom, later.top, texelsY);
            } else if (acrossX && later.bottom < box.bottom && later.bottom > box.top &&
                       later.top <= box.top) {
                MoveEdge(q, 1, box.top, later.bottom, texelsY);
            } else if (acrossY && later.left > box.left && later.left < box.right &&
                       later.right >= box.right) {
                MoveEdge(q, 0, box.right, later.left, texelsX);
            } else if (acrossY && later.right < box.right && later.right > box.left &&
                       later.left <= box.left) {
                MoveEdge(q, 0, box.left, later.right, texelsX);
            } else {
                continue;
            }
            if (!box.Of(q)) break;
        }
    }
}

void gxtkGraphics::Put(BatchVertex* v, float x, float y, float u, float w) {
    if (tformed) {
        float px = x;
        x = ix * px + jx * y + tx;
        y = iy * px + jy * y + ty;
    }
    *v = {x, y, u, w, color};
}

// ---- primitives ---------------------------------------------------------------------------------------

int gxtkGraphics::DrawPoint(float x, float y) {
    BatchVertex* v = Begin(kPoint, 1, nullptr, OpaqueInk());
    Put(v, x, y);
    v->x += 0.5f, v->y += 0.5f;  // pixel centres
    return 0;
}

int gxtkGraphics::DrawLine(float x1, float y1, float x2, float y2) {
    BatchVertex* v = Begin(kLine, 2, nullptr, OpaqueInk());
    Put(v, x1, y1);
    Put(v + 1, x2, y2);
    for (int i = 0; i < 2; ++i) v[i].x += 0.5f, v[i].y += 0.5f;
    return 0;
}

bool gxtkGraphics::ClearsWindow(float x, float y, float w, float h) {
    if (!OpaqueInk() || iy != 0 || jx != 0) return false;
    float x0 = ix * x + tx, x1 = ix * (x + w) + tx, y0 = jy * y + ty, y1 = jy * (y + h) + ty;
    if (std::fmin(x0, x1) > 0 || std::fmax(x0, x1) < width || std::fmin(y0, y1) > 0 ||
        std::fmax(y0, y1) < height) {
        return false;
    }
    Flush();
    // A clear obeys the scissor rectangle as drawing does, but not the viewport: the window's own
    // rectangle keeps it there.
    GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
    if (!scissored) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, width, height);
    }
    glClearColor((color & 0xFF) / 255.0f, (color >> 8 & 0xFF) / 255.0f, (color >> 16 & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!scissored) glDisable(GL_SCISSOR_TEST);
    return true;
}

int gxtkGraphics::DrawRect(float x, float y, float w, float h) {
    if (ClearsWindow(x, y, w, h)) return 0;
    BatchVertex* v = Begin(kQuad, 4, nullptr, OpaqueInk());
    Put(v, x, y);
    Put(v + 1, x + w, y);
    Put(v + 2, x + w, y + h);
    Put(v + 3, x, y + h);
    return 0;
}

int gxtkGraphics::DrawOval(float x, float y, float w, float h) {
    float xr = w / 2, yr = h / 2;
    float cx = x + xr, cy = y + yr;
    float size;
    if (tformed) {
        float dx = std::sqrt((xr * ix) * (xr * ix) + (xr * iy) * (xr * iy));
        float dy = std::sqrt((yr * jx) * (yr * jx) + (yr * jy) * (yr * jy));
        size = dx + dy;
    } else {
        size = std::fabs(xr) + std::fabs(yr);
    }
    // Clamped while still a float: a size beyond the int range cannot be converted.
    int n;
    if (!(size >= 12)) {
        n = 12;
    } else if (size >= kMaxVertices) {
        n = kMaxVertices;
    } else {
        n = static_cast<int>(size) & ~3;
    }
    BatchVertex* v = Begin(n, n, nullptr, OpaqueInk());
    for (int i = 0; i < n; ++i) {
        float angle = static_cast<float>(i) * 6.2831855f / static_cast<float>(n);
        Put(v + i, cx + std::cos(angle) * xr, cy - std::sin(angle) * yr);
    }
    return 0;
}

int gxtkGraphics::DrawPoly(Array<float> verts) {
    int n = verts.Length() / 2;
    if (n <= 0 || n > kMaxVertices) return 0;
    BatchVertex* v = Begin(n, n, nullptr, OpaqueInk());
    // A one-point polygon joins the points, but without their pixel-centre offset.
    for (int i = 0; i < n; ++i) Put(v + i, verts[2 * i], verts[2 * i + 1]);
    return 0;
}

int gxtkGraphics::DrawPoly2(Array<float> verts, gxtkSurface* surface, int srcx, int srcy) {
    int n = verts.Length() / 4;
    if (n <= 0 || n > kMaxVertices) return 0;
    BatchVertex* v = Begin(n, n, surface);
    for (int i = 0; i < n; ++i) {
        Put(v + i, verts[4 * i], verts[4 * i + 1], (verts[4 * i + 2] + srcx) * surface->uScale,
            (verts[4 * i + 3] + srcy) * surface->vScale);
    }
    return 0;
}

void gxtkGraphics::PutQuad(gxtkSurface* surface, float x0, float y0, float x1, float y1, int srcx, int srcy,
                           int srcw, int srch) {
    BatchVertex corners[4];
    float u0 = srcx * surface->uScale, v0 = srcy * surface->vScale;
    float u1 = (srcx + srcw) * surface->uScale, v1 = (srcy + srch) * surface->vScale;
    Put(corners, x0, y0, u0, v0);
    Put(corners + 1, x1, y0, u1, v0);
    Put(corners + 2, x1, y1, u1, v1);
    Put(corners + 3, x0, y1, u0, v1);
    bool opaque = false;
    if (opaqueShortcuts) {
        float left = corners[0].x, right = left, top = corners[0].y, bottom = top;
        for (const BatchVertex& c : corners) {
            left = std::fmin(left, c.x), right = std::fmax(right, c.x);
            top = std::fmin(top, c.y), bottom = std::fmax(bottom, c.y);
        }
        if (right <= 0 || bottom <= 0 || left >= width || top >= height) return;
        // Unrotated, with every covered pixel centre well inside, sampling reaches no texel around the
        // source rectangle.
        bool inside = iy == 0 && jx == 0 && SamplesInside(corners[0].x, corners[2].x, srcw) &&
                      SamplesInside(corners[0].y, corners[2].y, srch);
        opaque = OpaqueInk() && surface->Opaque(srcx, srcy, srcw, srch, inside ? 0 : 1);
    }
    BatchVertex* v = Begin(kQuad, 4, surface, opaque);
    for (int i = 0; i < 4; ++i) v[i] = corners[i];
}

int gxtkGraphics::DrawSurface(gxtkSurface* surface, float x, float y) {
    float w = static_cast<float>(surface->Width()), h = static_cast<float>(surface->Height());
    PutQuad(surface, x, y, x + w, y + h, 0, 0, surface->Width(), surface->Height());
    return 0;
}

int gxtkGraphics::DrawSurface2(gxtkSurface* surface, float x, float y, int srcx, int srcy, int srcw,
                               int srch) {
    PutQuad(surface, x, y, x + srcw, y + srch, srcx, srcy, srcw, srch);
    return 0;
}

// ---- read-back -----------------------------------------------------------------------------------------

int gxtkGraphics::ReadPixels(Array<int> pixels, int x, int y, int w, int h, int offset, int pitch) {
    DBG_FRAME("gxtkGraphics.ReadPixels", this, pixels, x, y, w, h, offset, pitch);
    Flush();
    if (w <= 0 || h <= 0 || offset < 0 || pitch < 0 ||
        int64_t{offset} + int64_t{h - 1} * pitch + w > pixels.Length()) {
        return 0;
    }
    auto* buffer = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
    if (!buffer) dbg_error("Out of memory");
    glReadPixels(x, height - y - h, w, h, GL_BGRA, GL_UNSIGNED_BYTE, buffer);
    for (int i = 0; i < h; ++i) {
        const uint32_t* row = buffer + static_cast<size_t>(h - 1 - i) * w;
        for (int c = 0; c < w; ++c) pixels[offset + i * pitch + c] = static_cast<int>(row[c]);
    }
    std::free(buffer);
    return 0;
}
