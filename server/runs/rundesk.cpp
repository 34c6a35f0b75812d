// The desk's thread.
#include "server/runs/rundesk.h"

namespace scores {

// thread_ is the last member, so store_, the mutex, the condition variable, the queue and running_
// all exist before Loop starts. Moving thread_ earlier would let Loop touch members that are not
// built yet.
RunDesk::RunDesk(std::unique_ptr<RunStore> store) : store_(std::move(store)), thread_([this] { Loop(); }) {}

// Stopping here lets queued jobs finish before store_ goes away.
RunDesk::~RunDesk() { Stop(); }

bool RunDesk::Post(std::function<void(RunStore&)> job) {
    {
        std::lock_guard lock(mutex_);
        // Refused jobs are dropped: once Stop has been called, and while kMaxQueue jobs are
        // already waiting.
        if (!running_ || jobs_.size() >= kMaxQueue) return false;
        jobs_.push_back(std::move(job));
    }
    changed_.notify_one();
    return true;
}

// Safe to call twice: the second join is skipped because the thread is no longer joinable.
void RunDesk::Stop() {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void RunDesk::Loop() {
    while (true) {
        std::function<void(RunStore&)> job;
        {
            std::unique_lock lock(mutex_);
            // Wakes for a new job or for Stop. After Stop, jobs still queued keep running until
            // the queue is empty.
            changed_.wait(lock, [this] { return !jobs_.empty() || !running_; });
            // Reached with an empty queue only when running_ is false, so the thread ends only
            // after draining the queue.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs outside the lock, so Post can keep queuing while a slow database call runs.
        job(*store_);
    }
}

}  // namespace scores
