// Starting a worker: a detached std::thread that runs the body and then marks the thread finished.
#include "plinth/thread.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace plinth {

void NxThread::mark() {
    Object::mark();
    gc_mark_q(result);
}

Object* NxThread::Result() {
    if (Object* r = pendingResult.exchange(nullptr, std::memory_order_acquire)) result = r;
    return result;
}

void NxThread::Start() {
    if (state.load(std::memory_order_acquire) == Running) return;
    result = nullptr;
    pendingResult.store(nullptr, std::memory_order_relaxed);
    state.store(Running, std::memory_order_release);
    try {
        std::thread([this] {
            Run__UNSAFE__();
            state.store(Finished, std::memory_order_release);
        }).detach();
    } catch (const std::system_error&) {
        std::puts("CreateThread failed!");
        std::fflush(stdout);
        std::_Exit(-1);
    }
}

}  // namespace plinth
