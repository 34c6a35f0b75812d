// The live online tables: the top five of every game in memory, already formatted as the reply, and
// one writer thread that records submissions in batches (group commit), so each acknowledged score is
// durable before its reply while many clients share one transaction. A submission that repeats what
// this server already made durable (the same name, no better score) is answered without a write; that
// shortcut is off when other instances share the database. Thread-safe.
#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "server/storage.h"

namespace scores {

class Scoreboard {
public:
    // Called on the writer thread with the reply text after the submission is durable, or with null
    // when the storage failed.
    using Done = std::function<void(std::shared_ptr<const std::string> reply)>;

    static constexpr std::size_t kDefaultMaxQueue = 10000;
    static constexpr std::size_t kMaxBatch = 512;
    static constexpr std::size_t kMaxKnownPlayers = 200000;

    explicit Scoreboard(std::unique_ptr<Storage> storage, std::size_t maxQueue = kDefaultMaxQueue);
    ~Scoreboard();
    Scoreboard(const Scoreboard&) = delete;
    Scoreboard& operator=(const Scoreboard&) = delete;

    // Loads every board and starts the writer (and, for a shared database, the watcher).
    bool Start(std::string& error);
    // Finishes the queued submissions, then stops the writer.
    void Stop();

    // The reply for a game as the tables stand now; costs no query.
    std::shared_ptr<const std::string> Reply(int game) const;

    // Takes a submission with special 0: answers at once when it changes nothing, else queues it.
    // Returns false, without calling `done`, when the queue is full or the board is stopped.
    bool Submit(Submission submission, Done done);

private:
    struct Job {
        Submission submission;
        Done done;
    };
    // What this server knows to be durable for one player: the stored name and, per difficulty, a score
    // the stored best is at least; `pending` counts the player's submissions not yet written.
    struct Known {
        std::string name;
        std::array<int64_t, kGameTypes> best{};
        int pending = 0;
    };
    using PlayerKey = std::pair<int, std::string>;
    struct PlayerKeyHash {
        std::size_t operator()(const PlayerKey& k) const {
            return std::hash<std::string>()(k.second) ^ k.first;
        }
    };

    void WriterLoop();
    void Apply(int game, const Boards& boards);
    // With queueMutex_ held: true when `s` changes nothing durable; otherwise counts it as pending.
    bool AlreadyDurable(const Submission& s);
    // After a batch: the batch's players are no longer pending, and what was written is known.
    void Settle(const std::vector<Job>& jobs, bool written);

    std::unique_ptr<Storage> storage_;
    const std::size_t maxQueue_;

    mutable std::mutex boardsMutex_;
    std::unordered_map<int, std::shared_ptr<const std::string>> replies_;
    const std::shared_ptr<const std::string> emptyReply_;

    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<Job> queue_;
    std::unordered_map<PlayerKey, Known, PlayerKeyHash> known_;  // guarded by queueMutex_
    bool shared_ = false;
    bool running_ = false;
    std::thread writer_;
};

}  // namespace scores
