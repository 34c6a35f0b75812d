// Threads: NxThread runs Run__UNSAFE__ on a detached worker. `state` is the only field both sides touch
// (the worker sets it to finished as it leaves); worker code must not allocate collected objects, touch
// shared strings' counts or the debug stack.
#pragma once

#include <atomic>

#include "runtime/vesper.h"

namespace plinth {

class NxThread : public Object {
public:
    static constexpr int NeverStarted = 0, Running = 1, Finished = 2;

    void mark() override;
    virtual void Start();
    virtual bool IsRunning() { return state.load(std::memory_order_acquire) == Running; }
    virtual Object* Result();
    virtual void SetResult(Object* r) { result = r; }
    // From the worker: the result waits beside the collector's reach until the main thread asks for it
    // (a worker never runs the write barrier). The object must be kept alive by its owner meanwhile.
    void SetResult__UNSAFE__(Object* r) { pendingResult.store(r, std::memory_order_release); }
    virtual void Run__UNSAFE__() {}

    std::atomic<int> state{NeverStarted};
    Ref<Object> result;
    std::atomic<Object*> pendingResult{nullptr};
};

class Thread : public NxThread {};

}  // namespace plinth
