// What a public board refuses although the protocol allows it. The keyword ships inside the game, so
// a scrambled request proves nothing about its sender; these limits bound what one sender can do.
// Why a request was refused is one Refusal, with its status, reply text and metric label.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/protocol.h"

namespace scores {

constexpr int kCrateCrawlGame = 545;  // the game's own number

enum class Refusal { None, Malformed, Rate, Game, FutureId, Ceiling, NewIds, Renames, Busy, Storage, Count };

int RefusalStatus(Refusal r);
// The reply's one line (none for Malformed, whose text says what is wrong).
std::string_view RefusalText(Refusal r);
std::string_view RefusalLabel(Refusal r);

struct Limits {
    std::set<int> games{kCrateCrawlGame};  // game numbers whose scores are kept
    std::array<int64_t, kGameTypes> maxScore{1'000'000, 1'000'000, 1'000'000};  // per difficulty
    int newIdsPerDay = 20;   // new user ids one client address may bring in a day; 0: no limit
    int renamesPerDay = 20;  // name changes one client address may make in a day; 0: no limit
};

// The checks that need no storage: the game number, a user id dated after the sender's today (the id
// holds local time, so "today" reaches 14 hours past UTC), and the score ceilings.
Refusal CheckSubmission(const Limits& limits, const Submission& s, int64_t nowUnix);

// Counts per client address and day. Memory stays bounded: a new day starts from nothing, and beyond
// kMaxClients addresses the rest share one count. Thread-safe.
class DailyQuota {
public:
    static constexpr std::size_t kMaxClients = 100000;
    // Counts one event for `client` on `day` (days since the epoch); false, counting nothing, when the
    // client already had `limit` of them that day. A limit of 0 allows everything.
    bool Take(const std::string& client, int limit, int64_t day);

private:
    std::mutex mutex_;
    int64_t day_ = -1;
    std::unordered_map<std::string, int> counts_;
};

}  // namespace scores
