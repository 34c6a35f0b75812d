// Refusal texts and the abuse checks.
#include "server/limits.h"

#include <ctime>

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

int64_t DateNumber(int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return (tm.tm_year + 1900) * 10000LL + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

}  // namespace

int RefusalStatus(Refusal r) { return kRefusals[static_cast<int>(r)].status; }
std::string_view RefusalText(Refusal r) { return kRefusals[static_cast<int>(r)].text; }
std::string_view RefusalLabel(Refusal r) { return kRefusals[static_cast<int>(r)].label; }

Refusal CheckSubmission(const Limits& limits, const Submission& s, int64_t nowUnix) {
    if (!limits.games.contains(s.game)) return Refusal::Game;
    if (s.special != 0) return Refusal::None;
    if (std::stoll(s.userId.substr(0, 8)) > DateNumber(nowUnix + kLocalAheadOfUtc)) return Refusal::FutureId;
    for (int t = 0; t < kGameTypes; ++t)
        if (s.best[t].score > limits.maxScore[t]) return Refusal::Ceiling;
    return Refusal::None;
}

bool DailyQuota::Take(const std::string& client, int limit, int64_t day) {
    if (limit <= 0) return true;
    std::lock_guard lock(mutex_);
    if (day != day_) {
        counts_.clear();
        day_ = day;
    }
    auto it = counts_.find(client);
    if (it == counts_.end()) it = counts_.emplace(counts_.size() < kMaxClients ? client : "", 0).first;
    if (it->second >= limit) return false;
    ++it->second;
    return true;
}

}  // namespace scores
