// The live online tables: the top five of every game in memory, already formatted as the reply, and
// one writer thread that records submissions in batches (group commit), so each acknowledged score is
// durable before its reply while many clients share one transaction.
// Each game's tables carry the storage's version and are only replaced by a newer snapshot. A
// submission that repeats what this server made durable (the same name, no better score) is answered
// without a write, unless another writer (another instance, the admin command) has changed the game
// since. Thread-safe.
#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "server/limits.h"
#include "server/metrics.h"
#include "server/storage.h"

namespace scores {

class Scoreboard {
public:
    // What became of a submission: the reply text when it was recorded, else why it was refused.
    struct Outcome {
        std::shared_ptr<const std::string> reply;
        Refusal refusal = Refusal::None;
    };
    // Called on the writer thread once the submission is durable or refused.
    using Done = std::function<void(Outcome outcome)>;

    static constexpr std::size_t kDefaultMaxQueue = 10000;
    static constexpr std::size_t kMaxBatch = 512;
    static constexpr std::size_t kMaxKnownPlayers = 200000;

    explicit Scoreboard(std::unique_ptr<Storage> storage, Limits limits = {},
                        std::size_t maxQueue = kDefaultMaxQueue);
    ~Scoreboard();
    Scoreboard(const Scoreboard&) = delete;
    Scoreboard& operator=(const Scoreboard&) = delete;

    // Loads every board and starts the writer and the watch for other writers' changes.
    bool Start(std::string& error);
    // Finishes the queued submissions, then stops the writer.
    void Stop();

    const Limits& GetLimits() const { return limits_; }
    Metrics& GetMetrics() { return metrics_; }

    // The reply for a game as the tables stand now; costs no query.
    std::shared_ptr<const std::string> Reply(int game) const;

    // Takes a decoded submission with special 0 from `client`: refuses it at once when the limits say
    // so, answers at once when it changes nothing, else queues it. Returns false, without calling
    // `done`, when the queue is full or the board is stopped.
    bool Submit(Submission submission, const std::string& client, Done done);

    // Asks the storage whether it answers; `done(ok)` runs on the writer thread.
    void CheckHealth(std::function<void(bool ok)> done);

    // Counts one new user id for `client` today (a run proof of a player never seen), as a score send of
    // a new player is counted; false when the client has had its quota.
    bool TakeNewId(const std::string& client);

private:
    struct Job {
        Submission submission;
        std::string client;
        Done done;
        Refusal refusal = Refusal::None;
    };
    // What this server knows to be durable for one player: the stored name and, per difficulty, a score
    // the stored best is at least, as of the game's version `version`; `pending` counts the player's
    // submissions not yet written.
    struct Known {
        std::string name;
        std::array<int64_t, kGameTypes> best{};
        int64_t version = 0;
        int pending = 0;
    };
    using PlayerKey = std::pair<int, std::string>;
    struct PlayerKeyHash {
        std::size_t operator()(const PlayerKey& k) const {
            return std::hash<std::string>()(k.second) ^ k.first;
        }
    };
    struct Tables {
        int64_t version = -1;
        std::shared_ptr<const std::string> reply;
    };

    void WriterLoop();
    // Replaces a game's tables when `snapshot` is newer than what is there.
    void Apply(int game, const Snapshot& snapshot);
    // A change by another writer: what this server knew of the game's players before it is void, unless
    // the change cannot have voided it (`voids` false).
    void ForeignChange(int game, const Snapshot& snapshot, bool voids);
    // With queueMutex_ held: true when `s` changes nothing durable; otherwise counts it as pending.
    bool AlreadyDurable(const Submission& s);
    // What a batch takes from the daily quotas per sender (QuotaKey): counted only once the batch is
    // stored, so sends refused for an outage cost nothing.
    struct QuotaCharges {
        int64_t day = 0;
        std::map<std::string, int> newIds, renames;
    };
    // Refuses the jobs that would bring more new ids or name changes than their client may make today.
    bool ApplyQuotas(std::vector<Job>& jobs, QuotaCharges& charges);
    void Charge(const QuotaCharges& charges);
    // Records the jobs not refused and reloads their games.
    bool Write(const std::vector<Job>& jobs, Versions& written);
    // After a batch: the batch's players are no longer pending, and what was written is known.
    void Settle(const std::vector<Job>& jobs, bool written, const Versions& versions);

    std::unique_ptr<Storage> storage_;
    const Limits limits_;
    const std::size_t maxQueue_;
    Metrics metrics_;
    DailyQuota newIds_, renames_;

    mutable std::mutex boardsMutex_;
    std::unordered_map<int, Tables> tables_;
    const std::shared_ptr<const std::string> emptyReply_;

    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<Job> queue_;
    std::vector<std::function<void(bool)>> healthChecks_;
    std::unordered_map<PlayerKey, Known, PlayerKeyHash> known_;  // guarded by queueMutex_
    std::unordered_map<int, int64_t> foreignVersion_;            // guarded by queueMutex_
    bool running_ = false;
    std::thread writer_;
};

}  // namespace scores
