// A token bucket per client address: `rate` requests a second sustained, bursts up to `burst`.
// Memory stays bounded: at most kMaxClients buckets; when that many are in use, idle (full) buckets are
// dropped (at most once a second), and clients that still find no room share one overflow bucket.
// Thread-safe.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace scores {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kMaxClients = 100000;

    // A rate of 0 or less lets everything through.
    RateLimiter(double rate, double burst, std::size_t maxClients = kMaxClients);

    // Takes one token from the client's bucket; false when it is empty.
    bool Allow(const std::string& client, Clock::time_point now = Clock::now());

    std::size_t Clients() const;

private:
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    bool Take(Bucket& b, Clock::time_point now) const;
    void DropIdle(Clock::time_point now);

    const double rate_, burst_;
    const std::size_t maxClients_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    Bucket overflow_;
    Clock::time_point lastSweep_{};
};

}  // namespace scores
