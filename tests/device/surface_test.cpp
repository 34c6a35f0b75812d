// Surfaces: premultiplication by depth, partial updates, textures per context and their rebuilding.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tests/device/glwindow.h"

namespace {

unsigned char* Bytes(std::initializer_list<int> values) {
    // A malloc'd copy of the values, in the form these tests hand to SetData.
    auto* p = static_cast<unsigned char*>(std::malloc(values.size()));
    size_t i = 0;
    for (int v : values) p[i++] = static_cast<unsigned char>(v);
    return p;
}

TEST(Surface, PixelsArePremultipliedByTheirDepth) {
    struct Case {
        int depth;
        std::vector<int> in, out;
    };
    // Depths 1 and 3 are kept as they are. Depth 2 scales grey by alpha: 200·128/255 = 100. Depth
    // 4 scales each colour channel the same way, giving 100, 50 and 25, and zero alpha turns white
    // to black.
    for (const Case& c : {Case{1, {200}, {200}}, Case{2, {200, 128}, {100, 128}}, Case{3, {200, 100, 50}, {200, 100, 50}},
                          Case{4, {255, 255, 255, 0}, {0, 0, 0, 0}}, Case{4, {200, 100, 50, 128}, {100, 50, 25, 128}}}) {
        auto* s = new gxtkSurface;
        auto* p = static_cast<unsigned char*>(std::malloc(c.in.size()));
        for (size_t i = 0; i < c.in.size(); ++i) p[i] = static_cast<unsigned char>(c.in[i]);
        s->SetData(p, 1, 1, c.depth);
        for (size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(s->pixels[i], c.out[i]) << "depth " << c.depth;
        s->Discard();
        // Discard releases the pixels and leaves the pointer null.
        EXPECT_EQ(s->pixels, nullptr);
    }
    // Pow2Size gives the smallest power of two at or above n, with 0 giving 1.
    EXPECT_EQ(Pow2Size(0), 1);
    EXPECT_EQ(Pow2Size(1), 1);
    EXPECT_EQ(Pow2Size(33), 64);
    EXPECT_EQ(Pow2Size(64), 64);
    EXPECT_EQ(Pow2Size(100), 128);
}

TEST(Surface, PartialUpdatesOnlyTouchRgbaSurfacesAndRectanglesThatFit) {
    const unsigned argb[2] = {0x80FF8040u, 0xFF010203u};
    for (int depth : {1, 2, 3}) {
        auto* s = new gxtkSurface;
        s->SetData(Bytes({7, 7, 7, 7, 7, 7}), 2, 1, depth);
        std::vector<unsigned char> stored(s->pixels, s->pixels + depth * 2);
        s->SetSubData(0, 0, 2, 1, argb, 2);
        // SetSubData writes only to depth-4 surfaces; the bytes at depths 1 to 3 stay as stored.
        EXPECT_EQ(std::vector<unsigned char>(s->pixels, s->pixels + depth * 2), stored) << "depth " << depth;
        s->Discard();
    }
    auto* s = new gxtkSurface;
    // The surface starts with no pixels, and the partial write creates them.
    s->SetData(nullptr, 3, 2, 4);
    s->SetSubData(1, 1, 2, 1, argb, 2);
    ASSERT_NE(s->pixels, nullptr);
    // Row 1, column 1 of a surface 3 wide starts at byte (1·3 + 1)·4 = 16. Bytes are R, G, B, A,
    // premultiplied, so 0x80FF8040 stores 128, 64, 32 and 128.
    const unsigned char* p = s->pixels + (1 * 3 + 1) * 4;
    EXPECT_EQ(p[0], 255 * 128 / 255);
    EXPECT_EQ(p[1], 128 * 128 / 255);
    EXPECT_EQ(p[2], 64 * 128 / 255);
    EXPECT_EQ(p[3], 128);
    // The second word, 0xFF010203, is opaque and keeps its red of 1 unchanged.
    EXPECT_EQ(p[4], 1);
    EXPECT_EQ(p[7], 255);
    std::vector<unsigned char> before(s->pixels, s->pixels + 24);
    s->SetSubData(2, 1, 2, 1, argb, 2);  // one column too wide
    s->SetSubData(-1, 0, 1, 1, argb, 1);
    // A rectangle one column past the right edge and one at x -1 both leave every byte as it was.
    EXPECT_EQ(std::vector<unsigned char>(s->pixels, s->pixels + 24), before);
    s->Discard();
}

TEST(Surface, RectanglesReachingPastTheIntRangeAreRefused) {
    const unsigned argb[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    struct Case {
        int x, y, w, h;
    };
    // In each case x + w or y + h passes INT_MAX and would wrap in int arithmetic.
    for (const Case& c : {Case{INT_MAX, 0, 2, 1}, Case{0, INT_MAX, 1, 2}, Case{1, 0, INT_MAX, 1},
                          Case{0, 1, 1, INT_MAX}, Case{INT_MAX - 1, INT_MAX - 1, 2, 2}}) {
        auto* s = new gxtkSurface;
        s->SetData(nullptr, 4, 4, 4);
        s->SetSubData(c.x, c.y, c.w, c.h, argb, 1);
        // Pixels stay null, so the rectangle is refused before any pixel buffer is made.
        EXPECT_EQ(s->pixels, nullptr) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        s->Discard();
    }
}

TEST(Surface, BindingBeforeAnyWindowDoesNothing) {
    int seq = glfwGraphicsSeq;
    // A sequence of 0 stands for no window yet. The real value is put back afterwards for later
    // tests.
    glfwGraphicsSeq = 0;
    auto* s = new gxtkSurface;
    s->SetData(Bytes({1, 2, 3, 4}), 1, 1, 4);
    s->Bind();
    // Bind leaves contextSeq at -1 and makes no texture.
    EXPECT_EQ(s->contextSeq, -1);
    EXPECT_EQ(s->textureId, 0u);
    glfwGraphicsSeq = seq;
    s->Discard();
}

using Surfaces = GlWindowTest;

TEST_F(Surfaces, ANewContextRebuildsTexturesFromTheKeptPixels) {
    gxtkSurface* s = gfx->CreateSurface(2, 2);
    Array<int> argb{static_cast<int>(0xFFFF0000u), static_cast<int>(0xFF00FF00u), static_cast<int>(0xFF0000FFu),
                    static_cast<int>(0xFFFFFFFFu)};
    // A 2 x 2 ARGB block from offset 0 with a stride of 2 words: red, green, blue, white.
    gfx->WritePixels2(s, argb, 0, 0, 2, 2, 0, 2);
    gfx->DrawSurface(s, 4, 4);
    Finish();
    EXPECT_EQ(At(4, 4), Rgb(255, 0, 0));
    EXPECT_EQ(At(5, 5), Rgb(255, 255, 255));
    int oldSeq = s->contextSeq;

    host->SetDeviceWindow(kWidth, kHeight, 6);  // a new window and context
    gfx->BeginRender();
    gfx->Cls(0, 0, 0);
    gfx->DrawSurface(s, 4, 4);
    Finish();
    // The new context raises the sequence by one, and the surface's texture is rebuilt from the
    // pixels it kept, so every colour comes back.
    EXPECT_EQ(s->contextSeq, oldSeq + 1);
    EXPECT_EQ(At(4, 4), Rgb(255, 0, 0));
    EXPECT_EQ(At(5, 4), Rgb(0, 255, 0));
    EXPECT_EQ(At(4, 5), Rgb(0, 0, 255));
}

TEST_F(Surfaces, DiscardingASurfaceOfAnOlderContextDeletesNoTexture) {
    Array<int> red{static_cast<int>(0xFFFF0000u)};
    gxtkSurface* old = gfx->CreateSurface(1, 1);
    gfx->WritePixels2(old, red, 0, 0, 1, 1, 0, 1);
    unsigned oldName = old->textureId;

    host->SetDeviceWindow(kWidth, kHeight, 6);
    gfx->BeginRender();
    gfx->Cls(0, 0, 0);
    Array<int> green{static_cast<int>(0xFF00FF00u)};
    gxtkSurface* fresh = gfx->CreateSurface(1, 1);
    gfx->WritePixels2(fresh, green, 0, 0, 1, 1, 0, 1);
    // A fresh OpenGL context hands out the same texture names from the start, so the two surfaces
    // hold the same id.
    ASSERT_EQ(fresh->textureId, oldName) << "a new context hands out the same names again";
    // Discard compares the surface's contextSeq with the current one, and skips deleting a name
    // that belongs to an older context.
    old->Discard();  // must not delete the new context's texture of the same name
    EXPECT_TRUE(glIsTexture(fresh->textureId));
    gfx->DrawSurface(fresh, 0, 0);
    Finish();
    EXPECT_EQ(At(0, 0), Rgb(0, 255, 0));
}

TEST_F(Surfaces, CreatedSurfacesCountTheirTextureAndPixelsAsOutsideMemory) {
    int64_t before = gc_ext_new_bytes.load();
    gxtkSurface* s = gfx->CreateSurface(64, 32);  // the texture is made at once
    // 64·32·4 = 8192 bytes for the texture, counted as soon as the surface is created.
    EXPECT_EQ(gc_ext_new_bytes.load() - before, 64 * 32 * 4);
    Array<int> one(1);
    gfx->WritePixels2(s, one, 0, 0, 1, 1, 0, 1);  // the kept pixels come with the first write
    gfx->WritePixels2(s, one, 5, 5, 1, 1, 0, 1);
    // The first write adds 8192 bytes more for the kept pixels, and the second write adds nothing.
    EXPECT_EQ(gc_ext_new_bytes.load() - before, 2 * 64 * 32 * 4);
}

TEST_F(Surfaces, DroppedSurfacesBringOnFullCollections) {
    static Global<Array<int>> one(Array<int>(1));  // a root: it must outlive the collections below
    int collections = 0;
    for (int i = 0; i < 1000; ++i) {  // 32 MB of textures and pixels, and little collected memory
        // Each dropped surface counts 64·64·4 = 16384 bytes of texture plus as much again of
        // pixels, so 1000 of them come to about 32 MB outside the collected heap.
        gfx->WritePixels2(gfx->CreateSurface(64, 64), one, 0, 0, 1, 1, 0, 1);
        int markbit = gc_markbit;
        gc_collect();  // the host's step after each event
        // A full collection is detected by the mark bit flipping.
        collections += gc_markbit != markbit;
    }
    // At least three flips show that the outside bytes alone drive collections.
    EXPECT_GE(collections, 3);
}

}  // namespace
