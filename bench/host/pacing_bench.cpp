// The loop's pacing on a real window: ten seconds at 60 updates a second with a game that does almost
// nothing, measuring updates and renders per second and the gaps between consecutive update starts.
// Needs a display (./dev bench runs it under Xvfb).
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/figures.h"
#include "bench/host/mappings_bench.h"
#include "host/glfwgame.h"

namespace {

class Pacer : public NxGameDelegate {
public:
    void UpdateGame() override { starts.push_back(NxGlfwGame::GlfwGame()->GetTime()); }
    void RenderGame() override { ++renders; }
    std::vector<double> starts;
    int renders = 0;
};

}  // namespace

int main() {
    if (!glfwInit()) {
        std::puts("bench-host needs a display");
        return 1;
    }
    PrintMappingFigures();
    auto* host = new NxGlfwGame;
    auto* pacer = new Pacer;
    host->SetDelegate(pacer);
    host->SetDeviceWindow(640, 480, 6);
    host->StartGame();
    host->SetUpdateRate(60);
    constexpr double kSeconds = 10.0;
    double start = host->GetTime();
    while (host->GetTime() - start < kSeconds) host->RunLoop();
    double elapsed = host->GetTime() - start;

    std::vector<double> gaps;
    for (size_t i = 1; i < pacer->starts.size(); ++i) gaps.push_back((pacer->starts[i] - pacer->starts[i - 1]) * 1e3);
    std::sort(gaps.begin(), gaps.end());
    double p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
    double worst = gaps.empty() ? 0 : gaps.back();
    std::printf("%zu updates and %d renders in %.2f s; update gaps: median %.2f ms\n", pacer->starts.size(),
                pacer->renders, elapsed, gaps.empty() ? 0 : gaps[gaps.size() / 2]);
    PrintFigure("loop_updates_per_second", pacer->starts.size() / elapsed, "1/s");
    PrintFigure("loop_renders_per_second", pacer->renders / elapsed, "1/s");
    PrintFigure("loop_update_gap_p99_ms", p99, "ms");
    PrintFigure("loop_update_gap_max_ms", worst, "ms");
    return 0;
}
