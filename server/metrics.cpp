// The Prometheus text exposition of the counters.
#include "server/metrics.h"

#include <algorithm>
#include <cstdio>

namespace scores {
namespace {

constexpr const char* kPrefix = "cratecrawl_scores_";

std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

void Head(std::string& out, const std::string& name, const char* type, const std::string& help) {
    out += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

}  // namespace

void Histogram::Observe(double seconds) {
    auto bucket = std::lower_bound(kBounds.begin(), kBounds.end(), seconds) - kBounds.begin();
    ++buckets_[bucket];
    sumMicros_ += static_cast<uint64_t>(std::max(0.0, seconds) * 1e6);
}

void Histogram::Write(std::string& out, const std::string& name, const std::string& help) const {
    Head(out, name, "histogram", help);
    uint64_t cumulative = 0;
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
        cumulative += buckets_[i];
        std::string le = i < kBounds.size() ? Number(kBounds[i]) : "+Inf";
        out += name + "_bucket{le=\"" + le + "\"} " + std::to_string(cumulative) + "\n";
    }
    out += name + "_sum " + Number(sumMicros_ / 1e6) + "\n";
    out += name + "_count " + std::to_string(cumulative) + "\n";
}

void Metrics::Request(int status, double seconds) {
    auto it = std::find(kStatuses.begin(), kStatuses.end(), status);
    ++requests_[it == kStatuses.end() ? kStatuses.size() - 2 : it - kStatuses.begin()];  // else: 500
    latency_.Observe(seconds);
}

void Metrics::Submission(Refusal refusal) { ++submissions_[static_cast<int>(refusal)]; }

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
    return out;
}

}  // namespace scores
