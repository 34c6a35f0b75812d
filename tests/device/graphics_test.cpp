// The renderer through real OpenGL: small scenes read back pixel by pixel, and the draw calls the batch
// makes, counted around every OpenGL draw.
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "tests/device/glwindow.h"
#include "tests/support/drawcalls.h"

namespace {

using Renderer = GlWindowTest;

// The rectangle at (2, 3), 4 wide and 5 high, must light exactly columns 2–5 and rows 3–7. ASSERT
// stops at the first wrong pixel so that one fault does not flood the output.
TEST_F(Renderer, ARectangleCoversExactlyItsPixels) {
    gfx->SetColor(255, 0, 0);
    gfx->DrawRect(2, 3, 4, 5);
    Finish();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            ASSERT_EQ(At(x, y), inside ? Rgb(255, 0, 0) : Rgb(0, 0, 0)) << x << "," << y;
        }
    }
}

TEST_F(Renderer, PointsAndLinesLandOnPixelCentres) {
    gfx->DrawLine(1, 2, 8, 2);
    gfx->DrawLine(20, 10, 20, 15);
    gfx->DrawPoint(30, 30);
    Finish();
    for (int x = 0; x < 12; ++x) {
        // The line from x 1 to x 8 lights x 1 to 7, so the end point is left out. The rows above
        // and below stay dark, which proves the line is one pixel thick.
        EXPECT_EQ(At(x, 2), x >= 1 && x < 8 ? Rgb(255, 255, 255) : 0u) << "horizontal line, x " << x;
        EXPECT_EQ(At(x, 1), 0u);
        EXPECT_EQ(At(x, 3), 0u);
    }
    for (int y = 8; y < 18; ++y) EXPECT_EQ(At(20, y), y >= 10 && y < 15 ? Rgb(255, 255, 255) : 0u) << "y " << y;
    int lit = 0;
    for (int y = 25; y < 35; ++y) {
        for (int x = 25; x < 35; ++x) lit += At(x, y) != 0;
    }
    // In the 10 x 10 block around the point, only one pixel may be lit.
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(At(30, 30), Rgb(255, 255, 255));
}

TEST_F(Renderer, AnOvalFillsItsEllipse) {
    gfx->SetColor(0, 255, 0);
    gfx->DrawOval(10, 10, 40, 20);
    Finish();
    int lit = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The oval's box at (10, 10), 40 by 20, gives a centre at (30, 20) and radii of 20 and
            // 10. d is the squared normalised distance of each pixel centre from that centre.
            double dx = (x + 0.5 - 30) / 20, dy = (y + 0.5 - 20) / 10;
            bool on = At(x, y) == Rgb(0, 255, 0);
            lit += on;
            double d = dx * dx + dy * dy;
            // Only pixels clearly inside (d < 0.85) or clearly outside (d > 1.05) are checked,
            // because the band near the edge depends on the segments that approximate the curve.
            if (d < 0.85 || d > 1.05) {
                EXPECT_EQ(on, d < 1) << x << "," << y;
            }
        }
    }
    // The lit count must come within 20 of the ellipse's area, π·20·10 ≈ 628.
    EXPECT_NEAR(lit, M_PI * 20 * 10, 20);
}

TEST_F(Renderer, AlphaIsPremultipliedAndAdditiveBlendingAdds) {
    gfx->Cls(0, 0, 255);
    gfx->SetColor(255, 0, 0);
    gfx->SetAlpha(0.5f);
    gfx->DrawRect(0, 0, 10, 10);
    gfx->SetBlend(1);
    gfx->SetAlpha(1);
    gfx->DrawRect(20, 0, 10, 10);
    gfx->SetBlend(0);
    Finish();
    uint32_t half = At(5, 5);
    // With premultiplied alpha, red at 0.5 adds about 127 red and leaves blue scaled by 1 - 0.5,
    // about 128.
    EXPECT_NEAR(static_cast<int>(half >> 16), 127, 1);
    EXPECT_EQ(half >> 8 & 0xFF, 0u);
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 128, 1);
    // Additive blending adds full red to the blue background, giving magenta. Blend mode 0 is
    // restored before Finish so that no later draw inherits it.
    EXPECT_EQ(At(25, 5), Rgb(255, 0, 255));
    EXPECT_EQ(At(15, 5), Rgb(0, 0, 255));
}

TEST_F(Renderer, TheScissorRectangleClipsAndTheFullWindowTurnsItOff) {
    gfx->SetScissor(10, 20, 30, 15);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 10);
    // SetScissor takes a top-left origin, and OpenGL's box counts from the bottom: 64 - 20 - 15 =
    // 29.
    EXPECT_EQ(box[1], kHeight - 20 - 15);
    EXPECT_EQ(box[2], 30);
    EXPECT_EQ(box[3], 15);
    gfx->DrawRect(0, 0, kWidth, kHeight);
    gfx->SetScissor(0, 0, kWidth, kHeight);
    // A scissor as large as the window switches the test off rather than setting a full box.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    Finish();
    // The full-window rectangle was still pending when the scissor changed, yet it comes out
    // clipped to 30 x 15. So the pending batch is drawn under the scissor in force when it was
    // queued.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            bool inside = x >= 10 && x < 40 && y >= 20 && y < 35;
            ASSERT_EQ(At(x, y), inside ? Rgb(255, 255, 255) : 0u) << x << "," << y;
        }
    }
}

TEST_F(Renderer, ClsDropsWhatWasNotYetDrawn) {
    glDrawCalls = 0;
    gfx->DrawRect(0, 0, 10, 10);
    gfx->Cls(0, 0, 255);
    Finish();
    // No OpenGL draw call at all: Cls discards the pending rectangle instead of drawing it and
    // painting over it.
    EXPECT_EQ(glDrawCalls, 0);
    EXPECT_EQ(At(5, 5), Rgb(0, 0, 255));
}

TEST_F(Renderer, ColoursArePackedPremultiplied) {
    gfx->SetColor(255, 128, 0);
    gfx->SetAlpha(0.5f);
    // Red sits in the low byte and alpha in the top byte. 255·0.5 gives 127, so the product is
    // rounded down, and 128·0.5 gives 64.
    EXPECT_EQ(gfx->color, 127u | 64u << 8 | 0u << 16 | 127u << 24);
}

TEST_F(Renderer, ReadPixelsCopiesTopRowFirstAndStaysInsideItsArray) {
    gfx->SetColor(255, 0, 0);
    gfx->DrawRect(0, 0, 1, 1);
    gfx->SetColor(0, 255, 0);
    gfx->DrawRect(0, 1, 1, 1);
    gfx->EndRender();
    Array<int> column(4);
    // Offset 1 and stride 2 put the two rows into words 1 and 3 as full-alpha ARGB, and leave word
    // 0 untouched.
    gfx->ReadPixels(column, 0, 0, 1, 2, 1, 2);
    EXPECT_EQ(static_cast<uint32_t>(column[1]), 0xFFFF0000u);
    EXPECT_EQ(static_cast<uint32_t>(column[3]), 0xFF00FF00u);
    EXPECT_EQ(column[0], 0);
    Array<int> small(3);
    gfx->ReadPixels(small, 0, 0, 2, 2, 0, 2);  // would need four words
    // A read that would need more words than the array holds writes none of them.
    for (int v : small) EXPECT_EQ(v, 0);
}

std::string WritePng(const char* name, int w, int h, const std::vector<unsigned char>& rgba) {
    // The process id in the name keeps test processes running at once from writing the same file.
    std::string path = testing::TempDir() + name + std::to_string(getpid()) + ".png";
    EXPECT_TRUE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4));
    return path;
}

TEST_F(Renderer, ASurfaceFromAPngDrawsItsPixels) {
    // Eight RGBA texels on two rows of four. The fourth texel is white at alpha 128.
    std::vector<unsigned char> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128,
                                       10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 200, 100, 0, 255};
    gxtkSurface* s = gfx->LoadSurface(String(WritePng("quad", 4, 2, rgba).c_str()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Width(), 4);
    EXPECT_EQ(s->Height(), 2);
    gfx->DrawSurface(s, 10, 10);
    Finish();
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const unsigned char* p = &rgba[(y * 4 + x) * 4];
            // The expectation premultiplies each channel by alpha/255 in integers. The white texel
            // at alpha 128 gives 255·128/255 = 128. The background is black, so the premultiplied
            // colour is what appears.
            EXPECT_EQ(At(10 + x, 10 + y), Rgb(p[0] * p[3] / 255, p[1] * p[3] / 255, p[2] * p[3] / 255))
                << x << "," << y;
        }
    }
    // The pixels just right of and just below the surface stay black, so the drawn size is exactly
    // 4 x 2.
    EXPECT_EQ(At(14, 10), 0u);
    EXPECT_EQ(At(10, 12), 0u);
    EXPECT_EQ(gfx->LoadSurface(String("/nonexistent/picture.png")), nullptr);
}

TEST_F(Renderer, ARotatedAndScaledSurfaceIsTransformedOnThePositionsOnly) {
    std::vector<unsigned char> rgba = {255, 0, 0, 255, 0, 255, 0, 255};
    gxtkSurface* s = gfx->LoadSurface(String(WritePng("pair", 2, 1, rgba).c_str()));
    ASSERT_NE(s, nullptr);
    gfx->SetMatrix(0, 2, -2, 0, 40, 10);  // a quarter turn, twice the size, moved to (40, 10)
    gfx->DrawSurface(s, 0, 0);
    gfx->SetMatrix(1, 0, 0, 1, 0, 0);
    Finish();
    for (int y = 8; y < 16; ++y) {
        for (int x = 36; x < 42; ++x) {
            // With x' = -2y + 40 and y' = 2x + 10, the 2 x 1 texels cover x 38–39 and y 10–13. The
            // red texel (x 0 to 1) lands on rows 10 and 11, and the green one on rows 12 and 13.
            uint32_t expected = x < 38 || x >= 40 || y < 10 || y >= 14 ? 0u : y < 12 ? Rgb(255, 0, 0) : Rgb(0, 255, 0);
            EXPECT_EQ(At(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(Renderer, TheBatchKeepsDrawCallsFew) {
    glDrawCalls = 0;
    for (int i = 0; i < 300; ++i) gfx->DrawRect(i % 90, 0, 1, 1);
    gfx->EndRender();
    // The batch holds at most 256 quads, so 300 rectangles take two calls.
    EXPECT_EQ(glDrawCalls, 2) << "256 + 44 quads";

    glDrawCalls = 0;
    gfx->DrawRect(0, 0, 1, 1);
    gfx->DrawLine(0, 0, 5, 5);
    gfx->DrawRect(2, 2, 1, 1);
    gfx->EndRender();
    // A line between two rectangles changes the primitive kind, so each of the three parts gets
    // its own call.
    EXPECT_EQ(glDrawCalls, 3);

    std::vector<unsigned char> pixel = {255, 255, 255, 255};
    gxtkSurface* a = gfx->LoadSurface(String(WritePng("a", 1, 1, pixel).c_str()));
    gxtkSurface* b = gfx->LoadSurface(String(WritePng("b", 1, 1, pixel).c_str()));
    glDrawCalls = 0;
    for (int i = 0; i < 4; ++i) gfx->DrawSurface(i % 2 ? b : a, i, 0);
    gfx->EndRender();
    EXPECT_EQ(glDrawCalls, 4) << "alternating surfaces: one call per image";
    glDrawCalls = 0;
    for (int i = 0; i < 10; ++i) gfx->DrawSurface2(a, i, 0, 0, 0, 1, 1);
    gfx->EndRender();
    EXPECT_EQ(glDrawCalls, 1) << "frames of one surface share a call";

    glDrawCalls = 0;
    gfx->DrawPoly(Array<float>{0, 0, 5, 0, 0, 5});
    // batchKind follows the vertex count of the pending primitives: 3 for triangles and 4 for
    // quads. The two triangles share a batch, and the rectangle joins the quad polygon's batch.
    EXPECT_EQ(gfx->batchKind, 3);
    gfx->DrawPoly(Array<float>{10, 0, 15, 0, 10, 5});
    gfx->DrawPoly(Array<float>{20, 0, 25, 0, 25, 5, 20, 5});
    EXPECT_EQ(gfx->batchKind, 4);
    gfx->DrawRect(30, 0, 5, 5);
    // Three floats make one vertex at (1, 2); the odd coordinate is ignored.
    gfx->DrawPoly(Array<float>{1, 2, 3});  // one point
    EXPECT_EQ(gfx->batchKind, 1);
    EXPECT_EQ(gfx->batchVertices[0].x, 1.0f) << "no pixel-centre offset for a one-point polygon";
    gfx->DrawPoly(Array<float>{1});        // no vertex: nothing
    // 2050 floats make 1025 vertices, which DrawPoly refuses; a single float makes no vertex.
    // Neither case adds a batch.
    gfx->DrawPoly(Array<float>(2 * 1025));  // too many: nothing
    gfx->EndRender();
    EXPECT_EQ(glDrawCalls, 3) << "triangles, quads, the point";
}

TEST_F(Renderer, QuadsWhollyOutsideTheWindowAreLeftOut) {
    std::vector<unsigned char> pixel = {255, 255, 255, 255};
    gxtkSurface* s = gfx->LoadSurface(String(WritePng("dot", 1, 1, pixel).c_str()));
    ASSERT_NE(s, nullptr);
    const struct {
        float x, y, scale;
        int calls;
    } cases[] = {
        {-1, 5, 1, 0},          {kWidth, 5, 1, 0},         {5, -1, 1, 0},   {5, kHeight, 1, 0},
        {-0.75f, 5, 1, 1},      {kWidth - 0.25f, 5, 1, 1}, {-30, 5, 40, 1},  // scaled back in
        {kWidth + 1, 5, -2, 1},                                              // mirrored back in
    };
    for (const auto& c : cases) {
        gfx->SetMatrix(c.scale, 0, 0, 1, c.x, c.y);
        glDrawCalls = 0;
        gfx->DrawSurface(s, 0, 0);
        gfx->EndRender();
        EXPECT_EQ(glDrawCalls, c.calls) << c.x << "," << c.y << " x" << c.scale;
    }
    gfx->opaqueShortcuts = false;
    glDrawCalls = 0;
    // With opaqueShortcuts off, even a quad wholly off-screen at (-5, -5) is drawn.
    gfx->DrawSurface(s, -5, -5);
    gfx->EndRender();
    EXPECT_EQ(glDrawCalls, 1) << "without the shortcuts everything is drawn";
}

// A frame beside clear texels is opaque when every pixel centre it covers maps well inside the frame,
// and blended when a centre sits on its edge (sampling there may reach the clear neighbour) or when it is
// turned; the picture is the same either way.
TEST_F(Renderer, AFrameBesideClearTexelsSkipsBlendingOnlyWhereSamplingStaysInside) {
    // Frame (0, 0, 1, 1) picks only the red texel, and a scale of 4 makes it 4 x 4 pixels.
    // batchOpaque is read while the quad is still pending, before Finish flushes it.
    std::vector<unsigned char> rgba = {200, 0, 0, 255, 0, 0, 0, 0};  // red, then a clear texel
    gxtkSurface* s = gfx->LoadSurface(String(WritePng("edge", 2, 1, rgba).c_str()));
    ASSERT_NE(s, nullptr);
    const struct {
        float ix, iy, jx, jy, tx, ty;
        bool opaque;
    } cases[] = {
        {4, 0, 0, 4, 10, 10, true},        // whole pixels
        {4, 0, 0, 4, 10.3f, 10.6f, true},  // centres 0.2 to 0.3 pixels inside
        {4, 0, 0, 4, 10.5f, 10, false},    // a column of centres on the left edge
        {4, 0, 0, 4, 10, 9.501f, false},   // a row of centres a thousandth inside the bottom edge
        {0, 4, -4, 0, 20, 10, false},      // a quarter turn
    };
    for (const auto& c : cases) {
        gfx->Cls(0, 0, 0);
        gfx->SetMatrix(c.ix, c.iy, c.jx, c.jy, c.tx, c.ty);
        gfx->DrawSurface2(s, 0, 0, 0, 0, 1, 1);
        EXPECT_EQ(gfx->batchOpaque, c.opaque) << c.tx << "," << c.ty;
        gfx->SetMatrix(1, 0, 0, 1, 0, 0);
        Finish();
        int red = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                uint32_t p = At(x, y);
                EXPECT_TRUE(p == 0 || p == Rgb(200, 0, 0)) << x << "," << y;
                red += p != 0;
            }
        }
        // Exactly 16 red pixels and nothing else in every case, so choosing blending or not never
        // changes the picture.
        EXPECT_EQ(red, 16) << c.tx << "," << c.ty << ": a 4 x 4 square of the red texel";
    }
}

// Overlapping opaque tiles, as the game draws its floors: each tile's band under a later tile is cut
// away before drawing, and the picture is the one every tile drawn whole gives.
TEST_F(Renderer, BandsOfOpaqueQuadsUnderLaterOnesAreNotDrawnAndThePictureStays) {
    std::vector<unsigned char> rgba;
    for (int i = 0; i < 16; ++i) {
        // Sixteen distinct opaque colours, so any tile band drawn in the wrong place would show
        // up.
        for (int c : {40 + 13 * i, 200 - 11 * i, (70 * i) % 256, 255})
            rgba.push_back(static_cast<unsigned char>(c));
    }
    gxtkSurface* s = gfx->LoadSurface(String(WritePng("tiles", 4, 4, rgba).c_str()));
    ASSERT_NE(s, nullptr);
    auto draw = [&](bool shortcuts) {
        gfx->opaqueShortcuts = shortcuts;
        gfx->Cls(0, 0, 0);
        // Each tile is 10 pixels wide, and tiles step by 3 texels (7.5 pixels), so neighbours
        // overlap by 2.5 pixels.
        gfx->SetMatrix(2.5f, 0, 0, 2.5f, 5.3f, 4.1f);  // 4 x 4 texels to 10 pixels, at a fraction
        for (int x = 0; x < 3; ++x) {
            for (int y = 0; y < 3; ++y) gfx->DrawSurface(s, x * 3.0f, y * 3.0f);  // each overlaps the next
        }
        gfx->SetMatrix(1, 0, 0, 1, 0, 0);
        Finish();
        return frame;
    };
    // The same scene is drawn without and then with the shortcuts, and the two frames are compared
    // pixel for pixel.
    Array<int> whole = draw(false);
    Array<int> cut = draw(true);
    const BatchVertex* first = gfx->batchVertices;
    // The tile below the first starts 3 texels lower, at 4.1 + 7.5 = 11.6. The cut first tile must
    // end exactly there.
    EXPECT_FLOAT_EQ(first[2].y, first[4].y) << "the first tile ends where the one below it begins";
    EXPECT_FLOAT_EQ(first[2].x, gfx->batchVertices[12].x) << "and where the next column begins";
    for (int i = 0; i < kWidth * kHeight; ++i) ASSERT_EQ(cut[i], whole[i]) << i % kWidth << "," << i / kWidth;
    // The background at (0, 0) is black, so a different colour at (12, 12) shows that the tiles
    // were drawn at all.
    EXPECT_NE(whole[12 * kWidth + 12], whole[0]) << "the tiles are drawn";
}

TEST_F(Renderer, OvalsUseEnoughSegments) {
    struct Case {
        float size;
        float scale;
        int segments;
    };
    const float inf = INFINITY;
    // The segment count grows with the oval's size on screen, here the size times the scale: 4
    // gives 12, 30 and 31 give 28, and 30 at scale 2 gives 60. It is capped at 1024. A negative
    // size counts by its magnitude.
    for (const Case& c :
         {Case{4, 1, 12}, Case{30, 1, 28}, Case{5000, 1, 1024}, Case{31, 1, 28}, Case{30, 2, 60},
          Case{-30, 1, 28},
          // beyond the int range: still the most segments
          Case{3e9f, 1, 1024}, Case{-3e9f, 1, 1024}, Case{1e5f, 1e5f, 1024}, Case{inf, 1, 1024}}) {
        gfx->SetMatrix(c.scale, 0, 0, c.scale, 0, 0);
        gfx->DrawOval(0, 0, c.size, c.size);
        EXPECT_EQ(gfx->batchKind, c.segments) << c.size << " at scale " << c.scale;
        // The vertex count must be a whole number of ovals' segments.
        EXPECT_EQ(gfx->batchCount % c.segments, 0);
        // Cls discards the pending oval, so each case starts from an empty batch.
        gfx->Cls(0, 0, 0);
    }
}

}  // namespace
