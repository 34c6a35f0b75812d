// What the server counts for GET /metrics, written in Prometheus' text format: requests by status,
// submissions accepted and refused by reason, request and commit latencies, failed accepts, and the run
// proofs: received, verified, rejected by reason, waiting, the time each verification took, and the time
// verifiers were held for want of spare CPU.
// Counters are atomics, updated from every thread without a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/limits.h"

namespace scores {

class Histogram {
public:
    using Bounds = std::array<double, 12>;
    static constexpr Bounds kBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                       0.05,   0.1,   0.25,   0.5,   1,    2.5};
    static constexpr Bounds kSlowBounds = {0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60, 120, 300};
    explicit Histogram(const Bounds& bounds = kBounds) : bounds_(bounds) {}
    void Observe(double seconds);
    void Write(std::string& out, const std::string& name, const std::string& help) const;

private:
    const Bounds& bounds_;
    std::array<std::atomic<uint64_t>, kBounds.size() + 1> buckets_{};  // the last one is +Inf
    std::atomic<uint64_t> sumMicros_{0};
};

// Why a proof was rejected, as the metrics count it.
enum class Rejection { Proof, Claim, Crashed, Memory, Timeout, Output, Count };
std::string_view RejectionLabel(Rejection r);

class Metrics {
public:
    static constexpr std::array<int, 10> kStatuses = {200, 202, 400, 404, 405, 411, 413, 429, 500, 503};

    void Request(int status, double seconds);
    // One score send: accepted when `refusal` is None.
    void Submission(Refusal refusal);
    void Commit(double seconds) { commits_.Observe(seconds); }
    void AcceptError() { ++acceptErrors_; }
    void ProofReceived() { ++proofsReceived_; }
    void ProofVerified(double seconds) {
        ++proofsVerified_;
        verifications_.Observe(seconds);
    }
    void ProofRejected(Rejection why, double seconds) {
        ++proofsRejected_[static_cast<int>(why)];
        verifications_.Observe(seconds);
    }
    void ProofsWaiting(int64_t n) { proofsWaiting_ = n; }
    void VerifierHeld(double seconds) { heldMicros_ += static_cast<uint64_t>(seconds * 1e6); }

    std::string Text(std::size_t openConnections) const;

private:
    std::array<std::atomic<uint64_t>, kStatuses.size()> requests_{};
    std::array<std::atomic<uint64_t>, static_cast<int>(Refusal::Count)> submissions_{};
    Histogram latency_, commits_;
    std::atomic<uint64_t> acceptErrors_{0};
    std::atomic<uint64_t> proofsReceived_{0}, proofsVerified_{0};
    std::array<std::atomic<uint64_t>, static_cast<int>(Rejection::Count)> proofsRejected_{};
    std::atomic<int64_t> proofsWaiting_{0};
    std::atomic<uint64_t> heldMicros_{0};
    Histogram verifications_{Histogram::kSlowBounds};
};

}  // namespace scores
