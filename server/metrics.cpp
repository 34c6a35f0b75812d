// The Prometheus text exposition of the counters.
#include "server/metrics.h"

#include <algorithm>
#include <cstdio>

namespace scores {
namespace {

constexpr const char* kPrefix = "cratecrawl_scores_";

// Up to nine significant digits: 0.25 gives "0.25", 1e-7 gives "1e-07".
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// Prometheus text format puts the HELP and TYPE lines before a metric's samples.
void Head(std::string& out, const std::string& name, const char* type, const std::string& help) {
    out += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// The labels follow the order of Rejection.
constexpr std::array<std::string_view, static_cast<int>(Rejection::Count)> kRejectionLabels = {
    "proof", "claim", "crashed", "memory", "timeout", "output"};

}  // namespace

std::string_view RejectionLabel(Rejection r) { return kRejectionLabels[static_cast<int>(r)]; }

void Histogram::Observe(double seconds) {
    // lower_bound finds the first bound not below the value, so a value equal to a bound counts in
    // that bound's bucket (le is inclusive). With bounds {0.1, 0.5}, 0.5 goes to bucket 1. Values
    // above every bound land at index bounds_.size(), the +Inf bucket.
    auto bucket = std::lower_bound(bounds_.begin(), bounds_.end(), seconds) - bounds_.begin();
    ++buckets_[bucket];
    // The sum is kept in whole microseconds; negative durations add nothing.
    sumMicros_ += static_cast<uint64_t>(std::max(0.0, seconds) * 1e6);
}

void Histogram::Write(std::string& out, const std::string& name, const std::string& help) const {
    Head(out, name, "histogram", help);
    uint64_t cumulative = 0;
    // Buckets are written cumulatively, so the final total equals every observation, which is also
    // the _count.
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
        cumulative += buckets_[i];
        std::string le = i < bounds_.size() ? Number(bounds_[i]) : "+Inf";
        out += name + "_bucket{le=\"" + le + "\"} " + std::to_string(cumulative) + "\n";
    }
    out += name + "_sum " + Number(sumMicros_ / 1e6) + "\n";
    out += name + "_count " + std::to_string(cumulative) + "\n";
}

void Metrics::Request(int status, double seconds) {
    auto it = std::find(kStatuses.begin(), kStatuses.end(), status);
    // Every request adds to its latency, whatever its status. A status not in kStatuses is counted
    // under the second-to-last entry of kStatuses.
    ++requests_[it == kStatuses.end() ? kStatuses.size() - 2 : it - kStatuses.begin()];  // else: 500
    latency_.Observe(seconds);
}

// Indexed by Refusal; the None slot counts accepted sends.
void Metrics::Submission(Refusal refusal) { ++submissions_[static_cast<int>(refusal)]; }

// The open-connection gauge is passed in by the caller; the other counts are members.
std::string Metrics::Text(std::size_t openConnections) const {
    std::string out;
    std::string name = std::string(kPrefix) + "requests_total";
    Head(out, name, "counter", "HTTP requests answered, by status.");
    for (std::size_t i = 0; i < kStatuses.size(); ++i)
        out +=
            name + "{status=\"" + std::to_string(kStatuses[i]) + "\"} " + std::to_string(requests_[i]) + "\n";

    name = std::string(kPrefix) + "submissions_total";
    Head(out, name, "counter", "Score sends, by outcome: accepted or the reason of the refusal.");
    for (int r = 0; r < static_cast<int>(Refusal::Count); ++r) {
        // Index 0, Refusal::None, is labelled "accepted" rather than its own label.
        auto label = r == 0 ? std::string("accepted") : std::string(RefusalLabel(static_cast<Refusal>(r)));
        out += name + "{outcome=\"" + label + "\"} " + std::to_string(submissions_[r]) + "\n";
    }

    latency_.Write(out, std::string(kPrefix) + "request_seconds", "Time from a request's head to its reply.");
    commits_.Write(out, std::string(kPrefix) + "commit_seconds", "Time to make one batch of scores durable.");

    name = std::string(kPrefix) + "open_connections";
    Head(out, name, "gauge", "Client connections open now.");
    out += name + " " + std::to_string(openConnections) + "\n";
    name = std::string(kPrefix) + "accept_errors_total";
    Head(out, name, "counter", "Failed accepts of new connections (for example, out of descriptors).");
    out += name + " " + std::to_string(acceptErrors_) + "\n";

    name = std::string(kPrefix) + "proofs_received_total";
    Head(out, name, "counter", "Run proofs accepted for verification.");
    out += name + " " + std::to_string(proofsReceived_) + "\n";
    name = std::string(kPrefix) + "proofs_verified_total";
    Head(out, name, "counter", "Run proofs the verifier replayed to their claimed score.");
    out += name + " " + std::to_string(proofsVerified_) + "\n";
    name = std::string(kPrefix) + "proofs_rejected_total";
    Head(out, name, "counter",
         "Run proofs rejected, by reason: the verifier's verdict (proof), a score other than the claim, or "
         "the "
         "verifier crashed, ran out of memory or time, or wrote too much.");
    // The reason label comes from each Rejection's place in kRejectionLabels.
    for (int r = 0; r < static_cast<int>(Rejection::Count); ++r)
        out += name + "{reason=\"" + std::string(kRejectionLabels[r]) + "\"} " +
               std::to_string(proofsRejected_[r]) + "\n";
    name = std::string(kPrefix) + "proofs_waiting";
    Head(out, name, "gauge", "Run proofs queued for verification, as the pool last counted them.");
    out += name + " " + std::to_string(proofsWaiting_) + "\n";
    verifications_.Write(out, std::string(kPrefix) + "verification_seconds",
                         "Wall-clock time of each verification, without the time it was held.");
    name = std::string(kPrefix) + "verification_held_seconds_total";
    Head(out, name, "counter",
         "Time verifiers were held stopped while the machine had no CPU time to spare.");
    // Held time is kept in microseconds and written as seconds.
    out += name + " " + Number(heldMicros_ / 1e6) + "\n";
    return out;
}

}  // namespace scores
