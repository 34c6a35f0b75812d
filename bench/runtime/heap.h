// Collector pauses with a large live heap: the host's safe-point steps and one full collection.
#pragma once

#include <cstdint>

struct HeapFigures {
    double maxStepMs;
    double meanStepMs;
    double fullCollectMs;
};

// Builds `liveBytes` of small reachable objects, then runs events that each allocate 64 KB of garbage
// followed by the collector step, through several full cycles.
HeapFigures MeasureLiveHeap(int64_t liveBytes);
