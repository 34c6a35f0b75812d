// The runtime's benchmarks and their headline figures.
#include "bench/figures.h"
#include "bench/runtime/heap.h"

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, [](const BenchResults& r) {
        for (int size : {40, 48, 64, 128}) {
            std::string suffix = "/" + std::to_string(size);
            std::string name = "gc_alloc_vs_new_" + std::to_string(size) + "b";
            // Each figure is the collector's time per iteration over new/delete's for the same
            // size, e.g. "BM_CollectorAllocate/40" over "BM_NewDelete/40" gives
            // gc_alloc_vs_new_40b; both time batches of the same count, so above 1 means the
            // collector is slower.
            PrintFigure(name.c_str(), r.Ns("BM_CollectorAllocate" + suffix) / r.Ns("BM_NewDelete" + suffix), "x");
        }
        // 50 << 20 is 52,428,800 bytes of live cells.
        HeapFigures heap = MeasureLiveHeap(50 << 20);
        PrintFigure("gc_max_step_ms", heap.maxStepMs, "ms");
        PrintFigure("gc_mean_step_ms", heap.meanStepMs, "ms");
        PrintFigure("gc_full_collect_50mb_ms", heap.fullCollectMs, "ms");
        for (const char* op : {"Concat", "Split", "Join", "Find"}) {
            std::string name = std::string("string_") + op + "_vs_u16string";
            // The String benchmark's time over the std::u16string benchmark's time for the same
            // operation.
            PrintFigure(name.c_str(), r.Ns(std::string("BM_String") + op) / r.Ns(std::string("BM_U16") + op), "x");
        }
    });
}
