// The live online tables and the writer thread.
#include "server/scoreboard.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "server/log.h"

namespace scores {
namespace {

// UnixNow() divided by this gives the day number that the daily quotas are kept per.
constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

// The empty reply is formatted once and shared, so Reply for a game with no tables allocates
// nothing.
Scoreboard::Scoreboard(std::unique_ptr<Storage> storage, Limits limits, std::size_t maxQueue)
    : storage_(std::move(storage)),
      limits_(std::move(limits)),
      maxQueue_(maxQueue),
      emptyReply_(std::make_shared<const std::string>(FormatReply(Boards{}))) {}

Scoreboard::~Scoreboard() {
    // Stop drains the queue first, so every queued done callback runs while the storage still
    // exists.
    Stop();
    storage_.reset();  // ends the watcher, which calls Apply, while the boards still exist
}

// Apply keeps only the newer version, so a change reported during the load and the load itself end
// at the newest snapshot in either order.
bool Scoreboard::Start(std::string& error) {
    // Watching first: a change between the two is then reported rather than lost.
    storage_->Watch(
        [this](int game, const Snapshot& snapshot, bool voids) { ForeignChange(game, snapshot, voids); });
    auto all = storage_->LoadAll();
    if (!all) {
        error = "cannot read the scores: " + storage_->LastError();
        return false;
    }
    for (const auto& [game, snapshot] : *all) Apply(game, snapshot);
    std::lock_guard lock(queueMutex_);
    // running_ is set under queueMutex_, so Submit and CheckHealth accept work only once the
    // writer is about to exist.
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

// The shared pointer is copied under the lock, so a caller keeps its string even after Apply
// replaces the tables.
std::shared_ptr<const std::string> Scoreboard::Reply(int game) const {
    std::lock_guard lock(boardsMutex_);
    auto it = tables_.find(game);
    return it == tables_.end() ? emptyReply_ : it->second.reply;
}

// Limit refusals are answered on the caller's thread and count as accepted; done always runs with
// the lock released, since Reply takes boardsMutex_.
bool Scoreboard::Submit(Submission submission, const std::string& client, Done done) {
    if (Refusal refusal = CheckSubmission(limits_, submission, UnixNow()); refusal != Refusal::None) {
        done(Outcome{nullptr, refusal});
        return true;
    }
    std::unique_lock lock(queueMutex_);
    // The full-queue check comes before AlreadyDurable, so a dropped submission never raises a
    // player's pending count.
    if (!running_ || queue_.size() >= maxQueue_) return false;
    if (AlreadyDurable(submission)) {
        lock.unlock();
        done(Outcome{Reply(submission.game)});
        return true;
    }
    queue_.push_back(Job{std::move(submission), client, std::move(done)});
    lock.unlock();
    queueChanged_.notify_one();
    return true;
}

void Scoreboard::CheckHealth(std::function<void(bool)> done) {
    std::unique_lock lock(queueMutex_);
    if (!running_) {
        lock.unlock();
        // With the writer stopped, the check fails at once on the caller's thread instead of
        // waiting in a queue nobody reads.
        return done(false);
    }
    healthChecks_.push_back(std::move(done));
    lock.unlock();
    queueChanged_.notify_one();
}

bool Scoreboard::TakeNewId(const std::string& client) {
    return newIds_.Take(client, limits_.newIdsPerDay, UnixNow() / kSecondsPerDay);
}

// At 200000 entries, every player with nothing pending is forgotten; those still pending stay,
// because Settle must decrement them. Example: known best 500 at version 7, last foreign void 5,
// same name, best 400 gives covered; a foreign void at version 7 makes it uncovered, because the
// comparison is strict.
bool Scoreboard::AlreadyDurable(const Submission& s) {
    if (known_.size() >= kMaxKnownPlayers)
        std::erase_if(known_, [](const auto& entry) { return entry.second.pending == 0; });
    Known& known = known_[{s.game, s.userId}];
    auto foreign = foreignVersion_.find(s.game);
    bool covered = known.pending == 0 && known.name == s.name &&
                   (foreign == foreignVersion_.end() || known.version > foreign->second);
    for (int t = 0; t < kGameTypes; ++t) covered = covered && s.best[t].score <= known.best[t];
    if (!covered) ++known.pending;
    return covered;
}

// Every job in the batch lowers its player's pending count, even refused or failed ones; only jobs
// that were stored raise the known name, version and best (taking the maximum).
void Scoreboard::Settle(const std::vector<Job>& jobs, bool written, const Versions& versions) {
    std::lock_guard lock(queueMutex_);
    for (const Job& job : jobs) {
        Known& known = known_[{job.submission.game, job.submission.userId}];
        --known.pending;
        if (!written || job.refusal != Refusal::None) continue;
        known.name = job.submission.name;
        known.version = versions.at(job.submission.game);
        for (int t = 0; t < kGameTypes; ++t)
            known.best[t] = std::max(known.best[t], job.submission.best[t].score);
    }
}

// The reply is formatted before the lock is taken, to keep boardsMutex_ short. A fresh entry (no
// reply yet) always takes the snapshot; tables at version 9 ignore a snapshot at version 8 or 9.
void Scoreboard::Apply(int game, const Snapshot& snapshot) {
    auto reply = std::make_shared<const std::string>(FormatReply(snapshot.boards));
    std::lock_guard lock(boardsMutex_);
    Tables& tables = tables_[game];
    if (tables.reply && snapshot.version <= tables.version) return;
    tables = Tables{snapshot.version, std::move(reply)};
}

// Runs on the storage's watcher thread; raising foreignVersion_ makes every Known entry at or
// below that version stop covering resends.
void Scoreboard::ForeignChange(int game, const Snapshot& snapshot, bool voids) {
    // A verdict only adds to what was stored; voiding on it would have every player's next resend
    // written again after each verification.
    if (voids) {
        std::lock_guard lock(queueMutex_);
        int64_t& version = foreignVersion_[game];
        version = std::max(version, snapshot.version);
    }
    Apply(game, snapshot);
}

// Stored names are fetched once per game for the whole batch; if that fails, the batch fails as a
// storage error and nothing is charged.
bool Scoreboard::ApplyQuotas(std::vector<Job>& jobs, QuotaCharges& charges) {
    if (limits_.newIdsPerDay <= 0 && limits_.renamesPerDay <= 0) return true;
    std::map<int, std::vector<std::string>> ids;
    for (const Job& job : jobs) ids[job.submission.game].push_back(job.submission.userId);
    std::map<int, std::map<std::string, std::string>> stored;
    for (const auto& [game, userIds] : ids) {
        auto names = storage_->Names(game, userIds);
        if (!names) return false;
        stored[game] = std::move(*names);
    }
    charges.day = UnixNow() / kSecondsPerDay;
    for (Job& job : jobs) {
        auto& names = stored[job.submission.game];
        auto it = names.find(job.submission.userId);
        const std::string key = QuotaKey(job.client);
        if (it == names.end()) {
            // `pending` counts what this batch has already taken for the key but not yet added, so
            // Allows sees the quota as it will be after the batch.
            int& pending = charges.newIds[key];
            if (!newIds_.Allows(key, limits_.newIdsPerDay, charges.day, pending)) {
                job.refusal = Refusal::NewIds;
                continue;
            }
            ++pending;
        } else if (it->second != job.submission.name) {
            int& pending = charges.renames[key];
            if (!renames_.Allows(key, limits_.renamesPerDay, charges.day, pending)) {
                job.refusal = Refusal::Renames;
                continue;
            }
            ++pending;
        }
        // Example: two sends of a new id under the same name in one batch cost one new id; the
        // second finds the name and is charged nothing.
        names[job.submission.userId] = job.submission.name;  // later jobs of the batch see it
    }
    return true;
}

// Runs only after a successful write; a disabled quota is never charged.
void Scoreboard::Charge(const QuotaCharges& charges) {
    if (limits_.newIdsPerDay > 0)
        for (const auto& [key, n] : charges.newIds) newIds_.Add(key, n, charges.day);
    if (limits_.renamesPerDay > 0)
        for (const auto& [key, n] : charges.renames) renames_.Add(key, n, charges.day);
}

bool Scoreboard::Write(const std::vector<Job>& jobs, Versions& written) {
    std::vector<Submission> batch;
    for (const Job& job : jobs)
        if (job.refusal == Refusal::None) batch.push_back(job.submission);
    // A batch whose jobs were all refused succeeds without touching the storage.
    if (batch.empty()) return true;
    auto start = std::chrono::steady_clock::now();
    if (!storage_->Record(batch, UnixNow(), written)) return false;
    metrics_.Commit(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // A reload that fails is only logged: the write is durable, and the tables catch up with the
    // next newer snapshot.
    for (const auto& [game, version] : written) {
        if (auto snapshot = storage_->Load(game))
            Apply(game, *snapshot);
        else
            LogThrottled("load", "cannot load the boards of game " + std::to_string(game) + ": " +
                                     storage_->LastError());
    }
    return true;
}

void Scoreboard::WriterLoop() {
    std::vector<Job> jobs;
    while (true) {
        std::vector<std::function<void(bool)>> checks;
        {
            std::unique_lock lock(queueMutex_);
            // The loop returns only when the writer is stopped and both queues are empty, so Stop
            // waits for everything already queued.
            queueChanged_.wait(lock, [&] { return !queue_.empty() || !healthChecks_.empty() || !running_; });
            if (queue_.empty() && healthChecks_.empty()) return;  // stopped, and everything queued is done
            // At most 512 jobs go into one transaction; the rest wait for the next round.
            while (!queue_.empty() && jobs.size() < kMaxBatch) {
                jobs.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            checks.swap(healthChecks_);
        }
        if (!checks.empty()) {
            // Health checks are answered before the batch, outside the lock, with one ping shared
            // by all waiting checks.
            bool ok = storage_->Ping();
            if (!ok) LogThrottled("ping", "the database does not answer: " + storage_->LastError());
            for (auto& check : checks) check(ok);
        }
        if (jobs.empty()) continue;
        Versions written;
        QuotaCharges charges;
        bool ok = ApplyQuotas(jobs, charges) && Write(jobs, written);
        if (ok) Charge(charges);
        if (!ok)
            LogThrottled("store", "cannot store " + std::to_string(jobs.size()) +
                                      " score sends: " + storage_->LastError());
        // Settle runs before the callbacks, so a client that is answered and sends again finds its
        // player no longer pending.
        Settle(jobs, ok, written);
        for (Job& job : jobs) {
            // A job refused by quota keeps that refusal even when the batch was stored; the others
            // get the reply, or Storage when the batch failed.
            if (job.refusal != Refusal::None)
                job.done(Outcome{nullptr, job.refusal});
            else
                job.done(ok ? Outcome{Reply(job.submission.game)} : Outcome{nullptr, Refusal::Storage});
        }
        jobs.clear();
    }
}

}  // namespace scores
