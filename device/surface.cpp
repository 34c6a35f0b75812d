// Surfaces: premultiplication by depth, lazy textures per context with a power-of-two retry for drivers
// that want one, and partial updates of RGBA pictures. Pixels the surface allocates itself and every
// texture it makes are reported to the collector as outside memory, so dropped surfaces bring on
// collections as loaded pictures do.
#include "device/surface.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>

#include "host/desktopgame.h"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace {

// Maps bytes per pixel to the GL format used for both storage and upload: 1 to 4 give luminance,
// luminance-alpha, RGB and RGBA. Any other depth gives 0, and SetSubData then writes nothing
// because it accepts only GL_RGBA.
int FormatOf(int depth) {
    switch (depth) {
        case 1: return GL_LUMINANCE;
        case 2: return GL_LUMINANCE_ALPHA;
        case 3: return GL_RGB;
        case 4: return GL_RGBA;
        default: return 0;
    }
}

}  // namespace

// The smallest power of two not below n, so 100 gives 128 and 64 stays 64; n of zero or less gives
// 1.
int Pow2Size(int n) {
    int size = 1;
    while (size < n) size *= 2;
    return size;
}

gxtkSurface::~gxtkSurface() { Discard(); }

// Bind makes a fresh texture afterwards, because contextSeq no longer matches.
void gxtkSurface::Discard() {
    DBG_FRAME("gxtkSurface.Discard", this);
    // A texture of an older context died with it; its name may belong to someone else by now.
    if (contextSeq == glfwGraphicsSeq) {
        glDeleteTextures(1, &textureId);
        contextSeq = -1;
    }
    if (pixels) {
        std::free(pixels);
        pixels = nullptr;
    }
}

int gxtkSurface::OnUnsafeLoadComplete() {
    Bind();
    return 1;
}

// The surface takes `data` as its own and Discard frees it. Colour is premultiplied by alpha with
// integer maths rounding down: a depth-4 red of 200 at alpha 128 becomes 200*128/255 = 100. Depth
// 2 scales luminance the same way, and depths 1 and 3 are kept as they are.
void gxtkSurface::SetData(unsigned char* data, int w, int h, int d) {
    pixels = data;
    width = w;
    height = h;
    depth = d;
    glFormat = FormatOf(d);
    if (!data) return;
    size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (d == 2) {
        for (size_t i = 0; i < count; ++i) {
            unsigned char* p = data + 2 * i;
            p[0] = static_cast<unsigned char>(p[0] * p[1] / 255);
        }
    } else if (d == 4) {
        for (size_t i = 0; i < count; ++i) {
            unsigned char* p = data + 4 * i;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>(p[c] * p[3] / 255);
        }
    }
    CountTranslucent();
}

void gxtkSurface::CountTranslucent() {
    translucentBefore.clear();
    if (!pixels || (depth != 2 && depth != 4)) return;
    int stride = width + 1;
    translucentBefore.assign(static_cast<size_t>(stride) * (height + 1), 0);
    for (int y = 0; y < height; ++y) {
        int row = 0;
        for (int x = 0; x < width; ++x) {
            // Alpha is the last byte of each texel at both depths 2 and 4.
            row += pixels[(static_cast<size_t>(y) * width + x) * depth + depth - 1] != 255;
            translucentBefore[static_cast<size_t>(y + 1) * stride + x + 1] =
                translucentBefore[static_cast<size_t>(y) * stride + x + 1] + row;
        }
    }
}

// Tests the rectangle widened by `ring` on each side and clipped to the surface, using four table
// corners. For a 2x2 picture whose only translucent texel is (1,1), (0,0,1,1) with ring 0 sums to
// 0 and is opaque. With ring 1 it covers the whole picture, sums to 1 and is not opaque.
bool gxtkSurface::Opaque(int x, int y, int w, int h, int ring) const {
    if (!pixels || w <= 0 || h <= 0) return false;
    if (depth != 2 && depth != 4) return true;
    if (translucentBefore.empty()) return false;
    int left = std::max(x - ring, 0), top = std::max(y - ring, 0);
    int right = std::min(x + w + ring, width), bottom = std::min(y + h + ring, height);
    if (left >= right || top >= bottom) return false;
    auto at = [&](int cx, int cy) { return translucentBefore[static_cast<size_t>(cy) * (width + 1) + cx]; };
    return at(right, bottom) - at(left, bottom) - at(right, top) + at(left, top) == 0;
}

// Takes ARGB words and stores them as premultiplied RGBA. On the first write to a surface without
// pixels, it allocates a block and reports it to the collector.
void gxtkSurface::SetSubData(int x, int y, int w, int h, const unsigned* src, int pitch) {
    DBG_FRAME("gxtkSurface.SetSubData", this, x, y, w, h, pitch);
    if (glFormat != GL_RGBA) return;
    // Comparing w with width - x avoids overflowing x + w.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || w > width - x || h > height - y) return;
    if (!pixels) {
        size_t bytes = static_cast<size_t>(width) * height * 4;
        pixels = static_cast<unsigned char*>(std::malloc(bytes));
        if (!pixels) dbg_error("Out of memory");
        gc_ext_malloced(static_cast<int64_t>(bytes));
    }
    for (int r = 0; r < h; ++r) {
        unsigned char* out = pixels + (static_cast<size_t>(y + r) * width + x) * 4;
        for (int c = 0; c < w; ++c, out += 4) {
            unsigned p = src[static_cast<ptrdiff_t>(r) * pitch + c];
            unsigned a = p >> 24, red = p >> 16 & 0xFF, green = p >> 8 & 0xFF, blue = p & 0xFF;
            out[0] = static_cast<unsigned char>(red * a / 255);
            out[1] = static_cast<unsigned char>(green * a / 255);
            out[2] = static_cast<unsigned char>(blue * a / 255);
            out[3] = static_cast<unsigned char>(a);
        }
    }
    translucentBefore.clear();  // pictures written in place are always blended
    if (contextSeq != glfwGraphicsSeq) return;  // the next Bind uploads everything
    glBindTexture(GL_TEXTURE_2D, textureId);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Full-width rows are contiguous and go up in one call. Otherwise each row is sent separately,
    // since no unpack row length is set.
    if (w == width) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels + static_cast<size_t>(y) * width * 4);
        return;
    }
    for (int r = 0; r < h; ++r) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y + r, w, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels + (static_cast<size_t>(y + r) * width + x) * 4);
    }
}

void gxtkSurface::Bind() {
    // With no context yet, the texture is made by the first Bind after one exists.
    if (glfwGraphicsSeq == 0) return;  // no context yet
    if (contextSeq == glfwGraphicsSeq) {
        glBindTexture(GL_TEXTURE_2D, textureId);
        return;
    }
    contextSeq = glfwGraphicsSeq;
    glGenTextures(1, &textureId);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // Drains older errors so the check below sees only this allocation's result.
    while (glGetError() != GL_NO_ERROR) {
    }
    int texWidth = width, texHeight = height;
    glTexImage2D(GL_TEXTURE_2D, 0, glFormat, texWidth, texHeight, 0, glFormat, GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() != GL_NO_ERROR) {  // a driver that wants power-of-two sizes
        texWidth = Pow2Size(width);
        texHeight = Pow2Size(height);
        glTexImage2D(GL_TEXTURE_2D, 0, glFormat, texWidth, texHeight, 0, glFormat, GL_UNSIGNED_BYTE, nullptr);
    }
    // A 100x60 RGBA picture retried at 128x64 reports 32768 bytes.
    gc_ext_malloced(int64_t{texWidth} * texHeight * depth);  // the driver's copy
    // Scales are taken over the allocated size, so a padded texture keeps the picture in its
    // top-left corner.
    uScale = 1.0f / static_cast<float>(texWidth);
    vScale = 1.0f / static_cast<float>(texHeight);
    // Only width x height texels are uploaded, and any power-of-two padding is never written.
    if (pixels) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, glFormat, GL_UNSIGNED_BYTE, pixels);
    }
}
