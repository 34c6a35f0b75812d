// bench-game-run: the game's own cost on a replayed "Hard" run with the level's full monster population:
// CPU time per update (50th and 99th percentile, maximum), each level-generation step on its own, and
// the real time per rendered frame at 640 x 480 and 1920 x 1080 (the renderer and the driver, finished
// with glFinish; Mesa's llvmpipe renders on threads of its own under Xvfb in ./dev bench), their ratio
// from the same run, and the CPU time of all threads per frame, which a busy machine disturbs less.
// Updates are timed on the main thread's CPU clock so that other work on the machine does not count. The
// hero's health is topped up after every update so that the run lasts the whole script.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "game/layout.h"
#include "game/replaygame.h"
#include "host/headless.h"
#include "lumen/lumen.h"
#include "okra/okra.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

constexpr int kPlayUpdates = 3000;
constexpr int kFrames = 120;

double ProcessCpuMs() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Start "Hard" from the menu, then walk a square while firing, turning every second.
std::string Script() {
    std::string s = "cratecrawl-replay 1\n70 key 13 1 1\n71 key 13 0 0\n80 key 40 1 1\n81 key 40 0 0\n"
                    "90 key 13 1 1\n91 key 13 0 0\n100 key 90 1 1\n101 key 90 1 0\n";
    const int keys[] = {39, 40, 37, 38};  // right, down, left, up
    for (int n = 0, at = 110; at < 110 + kPlayUpdates; ++n, at += 60) {
        int key = keys[n % 4];
        s += std::to_string(at) + " key " + std::to_string(key) + " 1 1\n";
        s += std::to_string(at + 1) + " key " + std::to_string(key) + " 1 0\n";
        s += std::to_string(at + 59) + " key " + std::to_string(key) + " 0 0\n";
    }
    return s;
}

class TimedGame : public replay::ReplayGame {
public:
    using ReplayGame::ReplayGame;

    void OnUpdate() override {
        int mode = okra::OKRA_GameMode, maker = Maker;
        double start = CpuMs();
        ReplayGame::OnUpdate();
        double ms = CpuMs() - start;
        if (mode == 11) prepare = ms;
        if (mode == 10 && maker >= 1 && maker <= 4) steps[maker - 1] = ms;
        if (mode == 10 && maker == 5) play.push_back(ms);
        if (mode == 10) okra::plr.At(layout::kHealth) = 10;
    }

    void OnRender() override {
        Clock::time_point start = Clock::now();
        double cpuStart = ProcessCpuMs();
        ReplayGame::OnRender();
        if (timingFrames) {
            glFinish();
            frames.push_back(Ms(Clock::now() - start));
            frameCpu.push_back(ProcessCpuMs() - cpuStart);
        }
    }

    double prepare = 0, steps[4] = {};
    std::vector<double> play, frames, frameCpu;
    bool timingFrames = false;
};

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * (v.size() - 1))];
}

struct FrameTimes {
    double real, cpu;  // medians: real time, and CPU time of every thread (the driver's included)
};

FrameTimes TimeFrames(NxHeadlessGame& host, TimedGame* game, int width, int height) {
    lumen::app::SetDeviceWindow(width, height, 6);
    host.RunLoops(5);
    game->frames.clear();
    game->frameCpu.clear();
    game->timingFrames = true;
    host.RunLoops(kFrames);
    game->timingFrames = false;
    return {Percentile(game->frames, 0.5), Percentile(game->frameCpu, 0.5)};
}

}  // namespace

int main() {
    dbg_install_signal_handlers();
    gc_init1();
    gc_init2();
    NxHeadlessGame host(NxHeadlessGame::kRendered);
    lumen::InitGlobals();
    okra::InitGlobals();
    replay::Session session;
    std::string error;
    if (!session.Parse(Script(), &error)) {
        std::fprintf(stderr, "bench-game-run: %s\n", error.c_str());
        return 1;
    }
    static Global<Ref<TimedGame>> game;
    game = new TimedGame(&session);
    host.Start();
    while (game->play.size() < static_cast<size_t>(kPlayUpdates)) {
        host.RunLoops(1);
        if (session.Update() > 110 + 2 * kPlayUpdates) {
            std::fprintf(stderr, "bench-game-run: the run did not start or did not last\n");
            return 1;
        }
    }
    int population = 0;
    for (int n = 0; n <= game->MaxSpawn; ++n) population += okra::obj.At(n * layout::kObjSize + layout::kKind) > 0;
    std::printf("Hard run: %d monster slots, %d monsters now, %zu updates timed\n", game->MaxSpawn + 1, population,
                game->play.size());

    double worst = std::max(game->prepare, Percentile(game->play, 1.0));
    for (double step : game->steps) worst = std::max(worst, step);
    PrintFigure("game_update_p50_ms", Percentile(game->play, 0.5), "ms");
    PrintFigure("game_update_p99_ms", Percentile(game->play, 0.99), "ms");
    PrintFigure("game_update_max_ms", Percentile(game->play, 1.0), "ms");
    PrintFigure("game_level_prepare_ms", game->prepare, "ms");
    PrintFigure("game_level_rooms_ms", game->steps[0], "ms");
    PrintFigure("game_level_walls_ms", game->steps[1], "ms");
    PrintFigure("game_level_labels_ms", game->steps[2], "ms");
    PrintFigure("game_level_doors_ms", game->steps[3], "ms");
    PrintFigure("game_update_worst_ms", worst, "ms");
    FrameTimes small = TimeFrames(host, game, 640, 480), large = TimeFrames(host, game, 1920, 1080);
    PrintFigure("game_frame_640x480_ms", small.real, "ms");
    PrintFigure("game_frame_1920x1080_ms", large.real, "ms");
    PrintFigure("game_frame_1920x1080_vs_640x480", large.real / small.real, "x");
    PrintFigure("game_frame_640x480_cpu_ms", small.cpu, "ms");
    PrintFigure("game_frame_1920x1080_cpu_ms", large.cpu, "ms");
    return 0;
}
