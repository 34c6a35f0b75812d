// The live online tables and the writer thread.
#include "server/scoreboard.h"

#include <chrono>
#include <set>
#include <vector>

namespace scores {

Scoreboard::Scoreboard(std::unique_ptr<Storage> storage, std::size_t maxQueue)
    : storage_(std::move(storage)), maxQueue_(maxQueue),
      emptyReply_(std::make_shared<const std::string>(FormatReply(Boards{}))) {}

Scoreboard::~Scoreboard() { Stop(); }

bool Scoreboard::Start(std::string& error) {
    auto all = storage_->LoadAll();
    if (!all) {
        error = "cannot read the scores: " + storage_->LastError();
        return false;
    }
    for (const auto& [game, boards] : *all) Apply(game, boards);
    storage_->Watch([this](int game, const Boards& boards) { Apply(game, boards); });
    std::lock_guard lock(queueMutex_);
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
    {
        std::lock_guard lock(queueMutex_);
        if (!running_ || queue_.size() >= maxQueue_) return false;
        queue_.push_back(Job{std::move(submission), std::move(done)});
    }
    queueChanged_.notify_one();
    return true;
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
            std::chrono::system_clock::now().time_since_epoch()).count();
        bool ok = storage_->Record(batch, now);
        if (ok)
            for (int game : games) {
                auto boards = storage_->Load(game);
                if (boards) Apply(game, *boards);
            }
        for (Job& job : jobs) job.done(ok ? Reply(job.submission.game) : nullptr);
        jobs.clear();
    }
}

}  // namespace scores
