// The run proofs' side of the HTTP server: one thread with its own database connection that stores
// posted proofs, fetches a proof for download and reads the boards for the web page, so neither the
// HTTP threads nor the score writer ever wait on them. Jobs run in order; the queue is bounded.
// Thread-safe.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/runs/runstore.h"

namespace scores {

class RunDesk {
public:
    static constexpr std::size_t kMaxQueue = 256;

    explicit RunDesk(std::unique_ptr<RunStore> store);
    ~RunDesk();
    RunDesk(const RunDesk&) = delete;
    RunDesk& operator=(const RunDesk&) = delete;

    // Queues `job`, which runs on the desk's thread with the store; false when the queue is full or the
    // desk stopped (the job is then dropped).
    bool Post(std::function<void(RunStore&)> job);
    // Runs what is queued, then ends the thread.
    void Stop();

private:
    void Loop();

    std::unique_ptr<RunStore> store_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void(RunStore&)>> jobs_;
    bool running_ = true;
    std::thread thread_;
};

}  // namespace scores
