// Lets verification run on the CPU time the machine has to spare. Even at the lowest priority (nice 19,
// or the idle scheduling class), a verifier that can run slows the game's requests on a busy machine
// by far more than the CPU time it gets. A verifier wants a whole core, so while the rest of the machine
// leaves less than one idle, verifiers are kept stopped, except for a small share of every half second
// (`busyShare` of one core each), which keeps the queue moving however long the load lasts.
// Thread-safe.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

namespace scores {

// The rule alone: fed the cores the rest of the machine left idle in each window (the verifiers' own
// time counts as idle), it says whether verifiers may run freely. It stops them at once when less than
// one core is spare, and lets them go again after three windows in a row with a core and a quarter. On
// a machine of one core, where no core is ever spare beside the rest, the marks are a half and three
// quarters of it.
class SpareCpuRule {
public:
    static constexpr int kGoAfter = 3;
    explicit SpareCpuRule(double cores);
    void Observe(double spareCores);
    bool Free() const { return free_; }

private:
    const double stopBelow_, goFrom_;
    bool free_ = true;
    int spareWindows_ = 0;
};

class CpuGate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kWindow = std::chrono::milliseconds(100);
    static constexpr auto kSharePeriod = std::chrono::milliseconds(500);

    // `busyShare`, 0 to 1: the share of one core a verifier keeps on a busy machine (1: never stopped).
    explicit CpuGate(double busyShare);

    // Whether the running verifier `pid` may run now; ask every few tens of milliseconds while it runs.
    bool MayRun(pid_t pid, Clock::time_point now = Clock::now());
    // The verifier `pid` ended, having used `cpuSeconds` in all.
    void Ended(pid_t pid, double cpuSeconds);

private:
    struct Machine {
        long long busy = 0, total = 0;  // clock ticks, summed over the CPUs this process may use
    };
    bool ReadMachine(Machine& m) const;
    void Sample(Clock::time_point now);

    const double busyShare_;
    const std::vector<int> cpus_;  // the CPUs this process may use
    const double cores_;
    std::mutex mutex_;
    SpareCpuRule rule_;
    Machine last_;
    bool haveLast_ = false;
    Clock::time_point sampled_{};
    std::map<pid_t, long long> verifiers_;  // each running verifier's CPU ticks at the last sample
    long long endedTicks_ = 0;              // ticks of verifiers that ended since the last sample
};

}  // namespace scores
