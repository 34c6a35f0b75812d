// The renderer: CPU cost per textured quad through the batch, and a 2,000-sprite frame at 640 x 480
// drawn through the batch against one draw call per sprite.
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/figures.h"
#include "device/graphics.h"
#include "host/glfwgame.h"
#include "tests/support/drawcalls.h"

namespace {

constexpr int kQuads = 100000;
constexpr int kSprites = 2000;

Global<Ref<gxtkGraphics>> device;
Global<Ref<gxtkSurface>> sheet;

// A 256 x 256 sheet of 32 x 32 sprites.
void MakeSheet() {
    sheet = device->CreateSurface(256, 256);
    Array<int> pixels(256 * 256);
    for (int i = 0; i < pixels.Length(); ++i) pixels[i] = static_cast<int>(0xFF000000u | (i * 2654435761u >> 8));
    device->WritePixels2(sheet, pixels, 0, 0, 256, 256, 0, 256);
}

// Added, flushed and drawn by the driver: quads of one texel, so that rasterising does not dominate.
void BM_TexturedQuads(benchmark::State& state) {
    gxtkGraphics* gfx = device;
    for (auto _ : state) {
        gfx->BeginRender();
        for (int i = 0; i < kQuads; ++i) gfx->DrawSurface2(sheet, i % 600, i % 440, i % 256, i / 256 % 256, 1, 1);
        gfx->EndRender();
    }
    glFinish();
    state.SetItemsProcessed(state.iterations() * kQuads);
}

// The renderer alone: quads go into the batch, which is dropped before it fills, so no driver runs.
void BM_BatchQuads(benchmark::State& state) {
    gxtkGraphics* gfx = device;
    gfx->BeginRender();
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i) {
            gfx->DrawSurface2(sheet, i % 600, i % 440, i % 256, i / 256 % 256, 1, 1);
            if (gfx->batchCount == gxtkGraphics::kMaxVertices) gfx->batchCount = 0;
        }
    }
    gfx->batchCount = 0;
    state.SetItemsProcessed(state.iterations() * kQuads);
}

// One frame of sprites; `batched` false flushes after every sprite, one draw call each.
void SpriteFrame(benchmark::State& state, bool batched) {
    gxtkGraphics* gfx = device;
    int calls = glDrawCalls;
    for (auto _ : state) {
        gfx->BeginRender();
        gfx->Cls(0, 0, 0);
        for (int i = 0; i < kSprites; ++i) {
            gfx->DrawSurface2(sheet, (i * 37) % 608, (i * 53) % 448, (i % 8) * 32, (i / 8 % 8) * 32, 32, 32);
            if (!batched) gfx->SetBlend(0);  // forces the batch out
        }
        gfx->EndRender();
        glFinish();  // the frame is drawn, not just queued
    }
    state.counters["draw_calls_per_frame"] =
        static_cast<double>(glDrawCalls - calls) / static_cast<double>(state.iterations());
}

void BM_SpritesBatched(benchmark::State& state) { SpriteFrame(state, true); }
void BM_SpritesOneCallEach(benchmark::State& state) { SpriteFrame(state, false); }

BENCHMARK(BM_BatchQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexturedQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesBatched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesOneCallEach)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!glfwInit()) {
        std::puts("bench-devices needs a display");
        return 1;
    }
    auto* host = new NxGlfwGame;
    host->SetDeviceWindow(640, 480, 6);
    device = new gxtkGraphics;
    device->BeginRender();
    MakeSheet();
    return RunBenchmarks(argc, argv, [](const BenchResults& r) {
        PrintFigure("render_batch_ns_per_quad", r.Ns("BM_BatchQuads") / kQuads, "ns");
        PrintFigure("render_ns_per_quad_with_driver", r.Ns("BM_TexturedQuads") / kQuads, "ns");
        PrintFigure("sprites_2000_batched_ms", r.Ns("BM_SpritesBatched") / 1e6, "ms");
        PrintFigure("sprites_2000_one_call_each_ms", r.Ns("BM_SpritesOneCallEach") / 1e6, "ms");
    });
}
