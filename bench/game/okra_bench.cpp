// bench-game: the framework's per-update cost (UpdateWorld and Buffer with a full draw list, and filling
// that list) and its render cost (RenderWorld replaying 4999 image records of one strip: the main
// thread's CPU time without and with the driver's work, and the draw calls that reach OpenGL).
// Needs a display: ./dev bench runs under Xvfb.
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include "bench/figures.h"
#include "host/headless.h"
#include "lumen/lumen.h"
#include "okra/okra.h"
#include "tests/support/drawcalls.h"

namespace {

constexpr int kFontSlot = 99;
constexpr int kFullList = okra::kRecordLimit + 1;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Renders by replaying the current list; keeps the main thread's CPU time of each RenderWorld.
class ReplayApp : public lumen::app::App {
public:
    void OnRender() override {
        double start = ThreadCpuSeconds();
        okra::RenderWorld(0);
        lastRenderSeconds = ThreadCpuSeconds() - start;
    }
    double lastRenderSeconds = 0;
};

NxHeadlessGame* host;
ReplayApp* app;
Global<Ref<ReplayApp>> keepApp;

// A full list of glyph images from the font strip, spread over the virtual screen.
void FillList() {
    okra::Sprtup = 0;
    okra::ResetDraw();
    for (int i = 0; i < kFullList; ++i) {
        okra::SetRot(static_cast<float>(i % 360));
        okra::DrawImg(kFontSlot, static_cast<float>(i * 37 % 800), static_cast<float>(i * 53 % 600),
                      33 + i % 60);
    }
}

void BM_UpdateWorldAndBuffer(benchmark::State& state) {
    FillList();
    for (auto _ : state) {
        okra::Sprtup = kFullList;  // the records written by the fill are still in OKRA_Draw
        okra::UpdateWorld();
        okra::Buffer();
    }
}

void BM_FillDrawList(benchmark::State& state) {
    for (auto _ : state) FillList();
    state.SetItemsProcessed(state.iterations() * kFullList);
}

// With `driver` false no context is current, so OpenGL calls do nothing and the time is the
// framework's and the renderer's alone; with it, the driver's work at each full batch counts too.
void BM_RenderWorldReplay(benchmark::State& state, bool driver) {
    FillList();
    okra::Buffer();
    if (!driver) glfwMakeContextCurrent(nullptr);
    for (auto _ : state) {
        host->RenderGame();  // the frame's last flush is outside the timed call
        state.SetIterationTime(app->lastRenderSeconds);
    }
    host->ReadFrame();  // makes the window's context current again
    state.counters["records"] = okra::OKRA_Data.At(okra::kDataDrawn);
}

int ReplayDrawCalls() {
    FillList();
    okra::Buffer();
    host->RenderGame();
    int before = glDrawCalls;
    host->RenderGame();
    return glDrawCalls - before;
}

}  // namespace

BENCHMARK(BM_UpdateWorldAndBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillDrawList)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderWorldReplay, framework, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderWorldReplay, with_driver, true)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    NxHeadlessGame game(NxHeadlessGame::kRendered);
    host = &game;
    lumen::InitGlobals();
    okra::InitGlobals();
    keepApp = app = new ReplayApp;
    game.Start();
    game.RunLoops(1);
    okra::LoadFont(kFontSlot, "bandwidth");
    if (!okra::OKRA_Img.At(kFontSlot)) {
        std::fprintf(stderr, "bench-game: the font strip data/common/bandwidth.png did not load\n");
        return 1;
    }
    int calls = ReplayDrawCalls();
    // One call per full batch of the replayed quads, and one per change of texture: the untextured
    // clear, then the strip.
    int quadsPerBatch = gxtkGraphics::kMaxQuads;
    int bound = (okra::kReplayLimit + quadsPerBatch - 1) / quadsPerBatch + 2;
    return RunBenchmarks(argc, argv, [&](const BenchResults& r) {
        PrintFigure("okra_update_buffer_ms", r.Ns("BM_UpdateWorldAndBuffer") / 1e6, "ms");
        PrintFigure("okra_fill_draw_list_ms", r.Ns("BM_FillDrawList") / 1e6, "ms");
        PrintFigure("okra_replay_cpu_ms", r.Ns("BM_RenderWorldReplay/framework/manual_time") / 1e6, "ms");
        PrintFigure("okra_replay_with_driver_cpu_ms",
                    r.Ns("BM_RenderWorldReplay/with_driver/manual_time") / 1e6, "ms");
        PrintFigure("okra_replay_draw_calls", calls, "calls");
        PrintFigure("okra_replay_draw_call_bound", bound, "calls");
    });
}
