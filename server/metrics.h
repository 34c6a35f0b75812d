// What the server counts for GET /metrics, written in Prometheus' text format: requests by status,
// submissions accepted and refused by reason, request and commit latencies, failed accepts.
// Counters are atomics, updated from every thread without a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "server/limits.h"

namespace scores {

class Histogram {
public:
    static constexpr std::array<double, 12> kBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                       0.05,   0.1,   0.25,   0.5,   1,    2.5};
    void Observe(double seconds);
    void Write(std::string& out, const std::string& name, const std::string& help) const;

private:
    std::array<std::atomic<uint64_t>, kBounds.size() + 1> buckets_{};  // the last one is +Inf
    std::atomic<uint64_t> sumMicros_{0};
};

class Metrics {
public:
    static constexpr std::array<int, 7> kStatuses = {200, 400, 404, 405, 429, 500, 503};

    void Request(int status, double seconds);
    // One score send: accepted when `refusal` is None.
    void Submission(Refusal refusal);
    void Commit(double seconds) { commits_.Observe(seconds); }
    void AcceptError() { ++acceptErrors_; }

    std::string Text(std::size_t openConnections) const;

private:
    std::array<std::atomic<uint64_t>, kStatuses.size()> requests_{};
    std::array<std::atomic<uint64_t>, static_cast<int>(Refusal::Count)> submissions_{};
    Histogram latency_, commits_;
    std::atomic<uint64_t> acceptErrors_{0};
};

}  // namespace scores
