// A console reporter that also keeps each run's time for the figures.
#include "bench/figures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

class Recorder : public benchmark::ConsoleReporter {
public:
    // Without colour: its escape codes would also start the first FIGURE line printed after the table.
    explicit Recorder(BenchResults& results) : ConsoleReporter(OO_Tabular), results(results) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            results.ns[run.benchmark_name()] = seconds * 1e9;
        }
    }

private:
    BenchResults& results;
};

}  // namespace

double BenchResults::Ns(const std::string& name) const {
    auto it = ns.find(name);
    if (it == ns.end()) {
        std::fprintf(stderr, "no benchmark run named %s\n", name.c_str());
        std::exit(1);
    }
    return it->second;
}

void PrintFigure(const char* name, double value, const char* unit) {
    std::printf("FIGURE %s %.3g %s\n", name, value, unit);
    std::fflush(stdout);
}

int RunBenchmarks(int argc, char** argv, const std::function<void(const BenchResults&)>& figures) {
    benchmark::Initialize(&argc, argv);
    BenchResults results;
    Recorder recorder(results);
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    figures(results);
    return 0;
}
