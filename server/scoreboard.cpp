// The live online tables and the writer thread.
#include "server/scoreboard.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

namespace scores {

Scoreboard::Scoreboard(std::unique_ptr<Storage> storage, std::size_t maxQueue)
    : storage_(std::move(storage)),
      maxQueue_(maxQueue),
      emptyReply_(std::make_shared<const std::string>(FormatReply(Boards{}))) {}

Scoreboard::~Scoreboard() {
    Stop();
    storage_.reset();  // ends the watcher, which calls Apply, while the boards still exist
}

bool Scoreboard::Start(std::string& error) {
    auto all = storage_->LoadAll();
    if (!all) {
        error = "cannot read the scores: " + storage_->LastError();
        return false;
    }
    for (const auto& [game, boards] : *all) Apply(game, boards);
    bool shared = storage_->Watch([this](int game, const Boards& boards) { Apply(game, boards); });
    std::lock_guard lock(queueMutex_);
    shared_ = shared;
    running_ = true;
    writer_ = std::thread([this] { WriterLoop(); });
    return true;
}

void Scoreboard::Stop() {
    {
        std::lock_guard lock(queueMutex_);
        running_ = false;
    }
    queueChanged_.notify_all();
    if (writer_.joinable()) writer_.join();
}

std::shared_ptr<const std::string> Scoreboard::Reply(int game) const {
    std::lock_guard lock(boardsMutex_);
    auto it = replies_.find(game);
    return it == replies_.end() ? emptyReply_ : it->second;
}

bool Scoreboard::Submit(Submission submission, Done done) {
    std::unique_lock lock(queueMutex_);
    if (!running_ || queue_.size() >= maxQueue_) return false;
    if (!shared_ && AlreadyDurable(submission)) {
        lock.unlock();
        done(Reply(submission.game));
        return true;
    }
    queue_.push_back(Job{std::move(submission), std::move(done)});
    lock.unlock();
    queueChanged_.notify_one();
    return true;
}

bool Scoreboard::AlreadyDurable(const Submission& s) {
    if (known_.size() >= kMaxKnownPlayers)
        std::erase_if(known_, [](const auto& entry) { return entry.second.pending == 0; });
    Known& known = known_[{s.game, s.userId}];
    bool covered = known.pending == 0 && known.name == s.name;
    for (int t = 0; t < kGameTypes; ++t) covered = covered && s.best[t].score <= known.best[t];
    if (!covered) ++known.pending;
    return covered;
}

void Scoreboard::Settle(const std::vector<Job>& jobs, bool written) {
    if (shared_) return;
    std::lock_guard lock(queueMutex_);
    for (const Job& job : jobs) {
        Known& known = known_[{job.submission.game, job.submission.userId}];
        --known.pending;
        if (!written) continue;
        known.name = job.submission.name;
        for (int t = 0; t < kGameTypes; ++t)
            known.best[t] = std::max(known.best[t], job.submission.best[t].score);
    }
}

void Scoreboard::Apply(int game, const Boards& boards) {
    auto reply = std::make_shared<const std::string>(FormatReply(boards));
    std::lock_guard lock(boardsMutex_);
    replies_[game] = std::move(reply);
}

void Scoreboard::WriterLoop() {
    std::vector<Job> jobs;
    std::vector<Submission> batch;
    while (true) {
        {
            std::unique_lock lock(queueMutex_);
            queueChanged_.wait(lock, [&] { return !queue_.empty() || !running_; });
            if (queue_.empty()) return;  // stopped, and everything queued is done
            while (!queue_.empty() && jobs.size() < kMaxBatch) {
                jobs.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        batch.clear();
        std::set<int> games;
        for (const Job& job : jobs) {
            batch.push_back(job.submission);
            games.insert(job.submission.game);
        }
        auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
        bool ok = storage_->Record(batch, now);
        if (ok)
            for (int game : games) {
                auto boards = storage_->Load(game);
                if (boards) Apply(game, *boards);
            }
        Settle(jobs, ok);
        for (Job& job : jobs) job.done(ok ? Reply(job.submission.game) : nullptr);
        jobs.clear();
    }
}

}  // namespace scores
