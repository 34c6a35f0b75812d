// What a public board refuses although the protocol allows it. The keyword ships inside the game, so
// a scrambled request proves nothing about its sender; these limits bound what one sender can do.
// Why a request was refused is one Refusal, with its status, reply text and metric label.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// The time now, in Unix seconds, as the checks and the stores take it.
int64_t UnixNow();

// The checks that need no storage: the game number, a user id dated after the sender's today (the id
// holds local time, so "today" reaches 14 hours past UTC), and the score ceilings.
Refusal CheckSubmission(const Limits& limits, const Submission& s, int64_t nowUnix);

// The sender a daily count belongs to: an IPv6 address stands for its /64 (one host or one home network
// is given a whole /64, so its addresses are one sender), an IPv4 address (also when mapped into IPv6)
// for itself. Text that is no address is kept as it is, so a key is its own key.
std::string QuotaKey(std::string_view address);

// An IP address in the text the server shows peers in, or nothing when `text` is no address.
std::optional<std::string> CanonicalAddress(std::string_view text);

// Counts per sender (QuotaKey) and day in a count-min sketch with conservative update: its memory is
// fixed whatever the number of senders, so no sender can fill it, and a count is never below the true
// one, so no sender gets past its quota. A count can be above the true one: after N events in a day, a
// given count is more than e*N/kColumns too high with probability below e^-kRows (for N = 1,000,000:
// more than 2.6 with probability below 2%, much rarer with the conservative update). The hashes are keyed
// with a secret drawn at start, so senders cannot pick addresses that collide with someone else's.
// Thread-safe.
class DailyQuota {
public:
    static constexpr int kRows = 4;
    static constexpr std::size_t kColumns = std::size_t(1) << 20;
    static constexpr int kMaxLimit = 65535;  // counters saturate there

    DailyQuota();

    // True when `client` has had fewer than `limit` events on `day` (days since the epoch), counting
    // `pending` more of its own not added yet. A limit of 0 or less allows everything.
    bool Allows(std::string_view client, int limit, int64_t day, int pending = 0) const;
    // Counts `n` events of `client` on `day`; a new day starts from nothing.
    void Add(std::string_view client, int n, int64_t day);
    // Allows and adds one event; false, counting nothing, when not allowed.
    bool Take(std::string_view client, int limit, int64_t day);

private:
    using Cells = std::array<std::size_t, kRows>;
    Cells CellsOf(std::string_view key) const;
    // With mutex_ held: the count at `cells` on `day`, and raising it by `n`.
    int Count(const Cells& cells, int64_t day) const;
    void Raise(const Cells& cells, int n, int64_t day);

    std::array<uint64_t, 4> secret_;
    mutable std::mutex mutex_;
    int64_t day_ = -1;
    std::vector<uint16_t> counts_;  // kRows rows of kColumns, allocated at the first count
};

}  // namespace scores
