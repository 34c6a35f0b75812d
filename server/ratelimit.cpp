// Token buckets per client address.
#include "server/ratelimit.h"

#include <algorithm>

namespace scores {

// burst_ is raised to at least 1, so a fresh bucket, which starts full, always lets one request
// through; the overflow bucket also starts full.
RateLimiter::RateLimiter(double rate, double burst, std::size_t maxClients)
    : rate_(rate), burst_(std::max(burst, 1.0)), maxClients_(maxClients), overflow_{burst_, Clock::now()} {}

bool RateLimiter::Take(Bucket& b, Clock::time_point now) const {
    // Refill is lazy: tokens grow by elapsed seconds times rate_, capped at burst_. With rate 2,
    // burst 5 and 0.5 tokens left, one second later the bucket holds 2.5.
    double elapsed = std::chrono::duration<double>(now - b.last).count();
    // When no time has passed, or now is earlier than b.last, nothing is added and b.last stays
    // put.
    if (elapsed > 0) {
        b.tokens = std::min(burst_, b.tokens + elapsed * rate_);
        b.last = now;
    }
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

void RateLimiter::DropIdle(Clock::time_point now) {
    // Sweeps run at most once a second, so a full map of busy clients does not pay for a scan on
    // every new address.
    if (now - lastSweep_ < std::chrono::seconds(1)) return;
    lastSweep_ = now;
    std::erase_if(buckets_, [&](const auto& entry) {
        const Bucket& b = entry.second;
        // A bucket that would be full by now is idle, and dropping it loses nothing, because a
        // returning client gets a new full bucket.
        return b.tokens + std::chrono::duration<double>(now - b.last).count() * rate_ >= burst_;
    });
}

bool RateLimiter::Allow(const std::string& client, Clock::time_point now) {
    // Checked before the lock, so with this setting no buckets are ever made.
    if (rate_ <= 0) return true;
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(client);
    if (it == buckets_.end()) {
        // A sweep is tried only when an unknown client meets a full map.
        if (buckets_.size() >= maxClients_) DropIdle(now);
        // Unknown clients that still find no room all draw on the one overflow bucket.
        if (buckets_.size() >= maxClients_) return Take(overflow_, now);
        it = buckets_.emplace(client, Bucket{burst_, now}).first;
    }
    return Take(it->second, now);
}

std::size_t RateLimiter::Clients() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

}  // namespace scores
