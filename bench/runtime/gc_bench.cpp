// Allocation and reclamation through the collector against new/delete of the same sizes, and the
// pauses of the collector over a 50 MB live heap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "bench/runtime/heap.h"
#include "runtime/vesper.h"

namespace {

constexpr int kBatch = 1000;  // objects made per event before the collector step

template <int Size>
class Collected : public Object {
    char payload[Size - sizeof(Object)];
};

template <int Size>
struct Plain {
    virtual ~Plain() = default;
    char payload[Size - sizeof(void*)];
};

template <int Size>
void BM_CollectorAllocate(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(new Collected<Size>);
        gc_collect();  // the safe point after the event; garbage is destroyed by later allocations
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

template <int Size>
void BM_NewDelete(benchmark::State& state) {
    std::vector<Plain<Size>*> batch(kBatch);
    for (auto _ : state) {
        for (auto& p : batch) benchmark::DoNotOptimize(p = new Plain<Size>);
        for (auto* p : batch) delete p;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_CollectorAllocate<40>)->Name("BM_CollectorAllocate/40");
BENCHMARK(BM_CollectorAllocate<48>)->Name("BM_CollectorAllocate/48");
BENCHMARK(BM_CollectorAllocate<64>)->Name("BM_CollectorAllocate/64");
BENCHMARK(BM_CollectorAllocate<128>)->Name("BM_CollectorAllocate/128");
BENCHMARK(BM_NewDelete<40>)->Name("BM_NewDelete/40");
BENCHMARK(BM_NewDelete<48>)->Name("BM_NewDelete/48");
BENCHMARK(BM_NewDelete<64>)->Name("BM_NewDelete/64");
BENCHMARK(BM_NewDelete<128>)->Name("BM_NewDelete/128");

class Cell : public Object {
public:
    void mark() override {
        Object::mark();
        gc_mark_q(next);
    }
    Ref<Cell> next;
    int value = 0;
};

// Work done by this thread, so that another process taking the core does not count as a pause.
double CpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

HeapFigures MeasureLiveHeap(int64_t liveBytes) {
    // Many short chains, as a game's records and lists would be.
    static Global<Array<Ref<Cell>>> heads;
    int64_t cellBytes = (sizeof(Cell) + 7) & ~7;
    int cells = static_cast<int>(liveBytes / cellBytes);
    heads = Array<Ref<Cell>>(cells / 64 + 1);
    for (int i = 0; i < cells; ++i) {
        auto* c = new Cell;
        c->next = heads.At(i % heads.Length());
        heads.At(i % heads.Length()) = c;
    }
    gc_collect_all();
    double start = CpuMs();
    gc_collect_all();  // mark everything from the roots, sweep, queue the roots again
    double fullMs = CpuMs() - start;
    gc_ext_malloced(gc_threshold);  // start the measured cycles from a fresh one
    gc_collect();

    double maxMs = 0, totalMs = 0;
    int steps = 0;
    for (int event = 0; event < 1000; ++event) {
        for (int i = 0; i < (64 << 10) / static_cast<int>(cellBytes); ++i) new Cell;
        double t = CpuMs();
        gc_collect();
        double ms = CpuMs() - t;
        maxMs = std::max(maxMs, ms);
        totalMs += ms;
        ++steps;
    }
    heads = Array<Ref<Cell>>();
    return {maxMs, totalMs / steps, fullMs};
}
