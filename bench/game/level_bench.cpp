// bench-game-level: the level generation's steps on many fixed seeds, each step's CPU time on the main
// thread (median and worst over the seeds), after one warm-up level. A steadier figure than the single
// level of bench-game-run, for comparing changes to the generator on a busy machine.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "game/mygame.h"
#include "host/headless.h"
#include "lumen/lumen.h"
#include "okra/okra.h"

namespace {

constexpr int kSeeds = 40;

int seed = 0;

double CpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main() {
    dbg_install_signal_handlers();
    gc_init1();
    gc_init2();
    NxHeadlessGame host;
    lumen::InitGlobals();
    okra::InitGlobals();
    okra::ClockSeed = [] { return seed; };
    okra::OKRA_GameType = 2;
    static Global<Ref<MyGame>> game;
    game = new MyGame;
    void (*const steps[])(MyGame*) = {[](MyGame* g) { g->GetLev(); }, [](MyGame* g) { g->GetLevB(); },
                                      [](MyGame* g) { g->GetLevC(); }, [](MyGame* g) { g->GetLevD(); },
                                      [](MyGame* g) { g->GetLevE(); }};
    constexpr int kSteps = std::size(steps);
    std::vector<double> times[kSteps];
    // The labels step prints the monster count: the standard output goes to /dev/null meanwhile.
    std::fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (int s = 0; s <= kSeeds; ++s) {
        seed = 1000 + s;
        for (int k = 0; k < kSteps; ++k) {
            double start = CpuMs();
            steps[k](game);
            if (s > 0) times[k].push_back(CpuMs() - start);
        }
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(null), close(saved);
    const char* names[kSteps] = {"clear", "rooms", "walls", "labels", "doors"};
    for (int k = 0; k < kSteps; ++k) {
        std::sort(times[k].begin(), times[k].end());
        std::string base = std::string("game_level_") + names[k];
        PrintFigure((base + "_p50_ms").c_str(), times[k][times[k].size() / 2], "ms");
        PrintFigure((base + "_max_ms").c_str(), times[k].back(), "ms");
    }
    return 0;
}
