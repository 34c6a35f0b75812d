// Standard-error log lines with time stamps, and their throttling.
#include "server/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

namespace scores {
namespace {

constexpr auto kThrottle = std::chrono::seconds(10);

// Kept per kind: when its last line was written and how many were dropped since.
struct Throttle {
    std::chrono::steady_clock::time_point last;
    int skipped = 0;
};

std::mutex logMutex;
std::map<std::string, Throttle> throttles;  // guarded by logMutex; one entry per kind

// Database messages span several lines; the log keeps one line per event.
std::string OneLine(const std::string& text) {
    // Each run of newlines, returns, tabs and spaces becomes one space; leading and trailing ones
    // are dropped, so "a\n  b\n" gives "a b".
    std::string out;
    for (char c : text) {
        bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (space && (out.empty() || out.back() == ' ')) continue;
        out += space ? ' ' : c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

void Write(const std::string& line) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::fprintf(stderr, "%s cratecrawl-scores: %s\n", stamp, OneLine(line).c_str());
    // Flushing makes each line appear at once.
    std::fflush(stderr);
}

}  // namespace

void Log(const std::string& line) {
    std::lock_guard lock(logMutex);
    Write(line);
}

void LogThrottled(const std::string& kind, const std::string& line) {
    std::lock_guard lock(logMutex);
    auto now = std::chrono::steady_clock::now();
    // The first line of a kind is always written.
    auto [it, first] = throttles.try_emplace(kind);
    Throttle& t = it->second;
    if (!first && now - t.last < kThrottle) {
        ++t.skipped;
        return;
    }
    Write(t.skipped ? line + " (" + std::to_string(t.skipped) + " more like it not shown)" : line);
    // last moves only when a line is written, so a steady stream still gives one line per
    // interval.
    t.last = now;
    t.skipped = 0;
}

}  // namespace scores
