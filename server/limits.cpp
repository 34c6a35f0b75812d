// Refusal texts, the abuse checks and the daily counts per sender.
#include "server/limits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>

namespace scores {
namespace {

struct RefusalInfo {
    int status;
    std::string_view text, label;
};

constexpr std::array<RefusalInfo, static_cast<int>(Refusal::Count)> kRefusals = {{
    {200, "", "none"},
    {400, "", "malformed"},
    {429, "too many requests, slow down", "rate"},
    {404, "unknown game", "game"},
    {400, "user id dated in the future", "future_id"},
    {400, "score above the ceiling", "ceiling"},
    {429, "too many new players from this address today", "new_ids"},
    {429, "too many name changes from this address today", "renames"},
    {503, "server busy, try later", "busy"},
    {503, "scores cannot be stored right now", "storage"},
}};

constexpr int64_t kLocalAheadOfUtc = 14 * 3600;  // the easternmost time zone

// Gives the UTC date as year*10000 + month*100 + day, so later dates compare greater as plain
// integers and match the eight leading digits of a user id.
int64_t DateNumber(int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return (tm.tm_year + 1900) * 10000LL + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// SipHash-2-4: a keyed hash whose outputs a sender cannot predict without the key.
uint64_t SipHash(const std::array<uint64_t, 2>& key, std::string_view data) {
    uint64_t v0 = 0x736f6d6570736575ULL ^ key[0], v1 = 0x646f72616e646f6dULL ^ key[1];
    uint64_t v2 = 0x6c7967656e657261ULL ^ key[0], v3 = 0x7465646279746573ULL ^ key[1];
    // One round of additions, rotations and xors over the four state words; absorb runs two per
    // word and the end runs four.
    auto round = [&] {
        v0 += v1, v1 = std::rotl(v1, 13), v1 ^= v0, v0 = std::rotl(v0, 32);
        v2 += v3, v3 = std::rotl(v3, 16), v3 ^= v2;
        v0 += v3, v3 = std::rotl(v3, 21), v3 ^= v0;
        v2 += v1, v1 = std::rotl(v1, 17), v1 ^= v2, v2 = std::rotl(v2, 32);
    };
    // Each 8-byte word is xored into v3 before its two rounds and into v0 after them.
    auto absorb = [&](uint64_t m) {
        v3 ^= m;
        round(), round();
        v0 ^= m;
    };
    // The length rounded down to whole 8-byte words; for 13 bytes, whole is 8 and five bytes are
    // left for the last word.
    std::size_t whole = data.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        uint64_t m;
        // The memcpy avoids an unaligned read; the word is taken in the host's byte order.
        std::memcpy(&m, data.data() + i, 8);
        absorb(m);
    }
    // The last word holds the length in its top byte and the leftover bytes from the lowest byte
    // up; for 13 bytes, the top byte is 13 and bytes 8 to 12 fill the low five bytes.
    uint64_t last = uint64_t(data.size()) << 56;
    for (std::size_t i = whole; i < data.size(); ++i) last |= uint64_t(uint8_t(data[i])) << (8 * (i - whole));
    absorb(last);
    v2 ^= 0xff;
    round(), round(), round(), round();
    return v0 ^ v1 ^ v2 ^ v3;
}

constexpr int kIPv6PrefixBytes = 8;  // a /64

}  // namespace

// These three index kRefusals by the enum's value, so its rows must follow the enum's order.
int RefusalStatus(Refusal r) { return kRefusals[static_cast<int>(r)].status; }
std::string_view RefusalText(Refusal r) { return kRefusals[static_cast<int>(r)].text; }
std::string_view RefusalLabel(Refusal r) { return kRefusals[static_cast<int>(r)].label; }

int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Refusal CheckSubmission(const Limits& limits, const Submission& s, int64_t nowUnix) {
    // The game is checked first, so an unknown game is refused even for a special submission.
    if (!limits.games.contains(s.game)) return Refusal::Game;
    if (s.special != 0) return Refusal::None;
    // The id's first eight characters are read as a date number and compared with the date at
    // UTC+14, so an id made today in any time zone passes.
    if (std::stoll(s.userId.substr(0, 8)) > DateNumber(nowUnix + kLocalAheadOfUtc)) return Refusal::FutureId;
    for (int t = 0; t < kGameTypes; ++t)
        if (s.best[t].score > limits.maxScore[t]) return Refusal::Ceiling;
    return Refusal::None;
}

// The text goes through inet_pton and inet_ntop, so different spellings of one address give one
// text: "::0:1" and "::1" both give "::1".
std::optional<std::string> CanonicalAddress(std::string_view text) {
    std::string z(text);
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET, z.c_str(), bytes) == 1) return inet_ntop(AF_INET, bytes, out, sizeof out);
    if (inet_pton(AF_INET6, z.c_str(), bytes) == 1) return inet_ntop(AF_INET6, bytes, out, sizeof out);
    return std::nullopt;
}

std::string QuotaKey(std::string_view address) {
    std::string z(address);
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET6, z.c_str(), bytes) != 1) return CanonicalAddress(address).value_or(z);
    static constexpr unsigned char kMappedIPv4[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(bytes, kMappedIPv4, sizeof kMappedIPv4) == 0)
        return inet_ntop(AF_INET, bytes + sizeof kMappedIPv4, out, sizeof out);
    // Zeroes the last eight bytes: 2001:db8:1:2:aaaa::1 becomes "2001:db8:1:2::/64".
    std::memset(bytes + kIPv6PrefixBytes, 0, sizeof bytes - kIPv6PrefixBytes);
    return std::string(inet_ntop(AF_INET6, bytes, out, sizeof out)) + "/64";
}

DailyQuota::DailyQuota() {
    std::random_device seed;
    // Each secret word is two 32-bit draws, one shifted into the high half.
    for (auto& word : secret_) word = (uint64_t(seed()) << 32) ^ seed();
}

DailyQuota::Cells DailyQuota::CellsOf(std::string_view key) const {
    const uint64_t h[2] = {SipHash({secret_[0], secret_[1]}, key), SipHash({secret_[2], secret_[3]}, key)};
    Cells cells;
    // Row r takes half of h[r / 2]: the low 32 bits for even rows, the high 32 for odd ones. The
    // mask keeps the low 20 bits, since kColumns is a power of two. The offset r * kColumns places
    // the row in the flat counts_.
    for (int r = 0; r < kRows; ++r) cells[r] = r * kColumns + ((h[r / 2] >> (32 * (r % 2))) & (kColumns - 1));
    return cells;
}

int DailyQuota::Count(const Cells& cells, int64_t day) const {
    // A stale day or unallocated counts read as zero, so reads need no reset at midnight; the
    // minimum over the rows is the estimate.
    if (day != day_ || counts_.empty()) return 0;
    int least = kMaxLimit;
    for (std::size_t cell : cells) least = std::min<int>(least, counts_[cell]);
    return least;
}

void DailyQuota::Raise(const Cells& cells, int n, int64_t day) {
    if (counts_.empty()) counts_.resize(kRows * kColumns);
    if (day != day_) {
        std::fill(counts_.begin(), counts_.end(), 0);
        day_ = day;
    }
    // Conservative update: a cell rises only as far as this sender's count needs, which keeps the
    // other senders' counts as low as the sketch allows.
    int count = std::min(Count(cells, day) + n, kMaxLimit);
    // std::max leaves cells that already stand above the new count as they are.
    for (std::size_t cell : cells) counts_[cell] = std::max<int>(counts_[cell], count);
}

bool DailyQuota::Allows(std::string_view client, int limit, int64_t day, int pending) const {
    if (limit <= 0) return true;
    // Hashing happens before the lock is taken, to keep the critical section short. With a count
    // of 18, one pending and a limit of 20, 19 < 20 allows.
    Cells cells = CellsOf(QuotaKey(client));
    std::lock_guard lock(mutex_);
    return Count(cells, day) + pending < limit;
}

void DailyQuota::Add(std::string_view client, int n, int64_t day) {
    // Add checks no limit; it counts even past one.
    Cells cells = CellsOf(QuotaKey(client));
    std::lock_guard lock(mutex_);
    Raise(cells, n, day);
}

bool DailyQuota::Take(std::string_view client, int limit, int64_t day) {
    if (limit <= 0) return true;
    Cells cells = CellsOf(QuotaKey(client));
    // The check and the raise share one lock, so two concurrent Takes at limit - 1 cannot both
    // pass.
    std::lock_guard lock(mutex_);
    if (Count(cells, day) >= limit) return false;
    Raise(cells, 1, day);
    return true;
}

}  // namespace scores
