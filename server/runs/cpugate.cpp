// The spare-CPU gate: /proc/stat for the machine's busy time, /proc/PID/stat for the verifiers' own.
#include "server/runs/cpugate.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace scores {
namespace {

// A process's user and system CPU ticks, or -1 when it is gone.
long long ProcessTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return -1;
    auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i < 14; ++i) fields >> field;
    if (!(fields >> utime >> stime)) return -1;
    return utime + stime;
}

// The CPUs this process may run on, or none when it cannot tell.
std::vector<int> AllowedCpus() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

}  // namespace

SpareCpuRule::SpareCpuRule(double cores)
    : stopBelow_(std::min(1.0, cores * 0.5)), goFrom_(std::min(1.25, cores * 0.75)) {}

void SpareCpuRule::Observe(double spareCores) {
    if (spareCores < stopBelow_) free_ = false;
    spareWindows_ = spareCores >= goFrom_ ? std::min(spareWindows_ + 1, kGoAfter) : 0;
    if (spareWindows_ == kGoAfter) free_ = true;
}

CpuGate::CpuGate(double busyShare)
    : busyShare_(std::clamp(busyShare, 0.0, 1.0)),
      cpus_(AllowedCpus()),
      cores_(cpus_.empty() ? 1.0 : static_cast<double>(cpus_.size())),
      rule_(cores_) {}

bool CpuGate::ReadMachine(Machine& m) const {
    std::ifstream in("/proc/stat");
    std::string line;
    m = {};
    int counted = 0;
    while (std::getline(in, line) && line.starts_with("cpu")) {
        int cpu = -1;
        long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        if (std::sscanf(line.c_str(), "cpu%d %lld %lld %lld %lld %lld %lld %lld %lld", &cpu, &user, &nice,
                        &system, &idle, &iowait, &irq, &softirq, &steal) < 5)
            continue;  // the first line, the sum of all
        if (!cpus_.empty() && !std::binary_search(cpus_.begin(), cpus_.end(), cpu)) continue;
        long long busy = user + nice + system + irq + softirq + steal;
        m.busy += busy;
        m.total += busy + idle + iowait;
        ++counted;
    }
    return counted > 0;
}

void CpuGate::Sample(Clock::time_point now) {
    if (haveLast_ && now - sampled_ < kWindow) return;
    Machine m;
    if (!ReadMachine(m)) return;  // without /proc the gate stays as it is
    long long verifierTicks = endedTicks_;
    endedTicks_ = 0;
    for (auto it = verifiers_.begin(); it != verifiers_.end();) {
        long long ticks = ProcessTicks(it->first);
        if (ticks < 0) {
            it = verifiers_.erase(it);
            continue;
        }
        verifierTicks += ticks - it->second;
        it->second = ticks;
        ++it;
    }
    // A window much longer than usual (no verifier asked meanwhile) says little about now: it only
    // starts the next one.
    long long total = m.total - last_.total;
    if (haveLast_ && now - sampled_ <= kWindow * 5 && total > 0) {
        double othersBusy = static_cast<double>(m.busy - last_.busy - verifierTicks) / total;
        rule_.Observe(cores_ * (1 - std::clamp(othersBusy, 0.0, 1.0)));
    }
    last_ = m;
    haveLast_ = true;
    sampled_ = now;
}

bool CpuGate::MayRun(pid_t pid, Clock::time_point now) {
    if (busyShare_ >= 1) return true;
    std::lock_guard lock(mutex_);
    if (!verifiers_.contains(pid)) verifiers_[pid] = std::max(0LL, ProcessTicks(pid));
    Sample(now);
    if (rule_.Free()) return true;
    auto phase = now.time_since_epoch() % kSharePeriod;
    return phase < std::chrono::duration_cast<Clock::duration>(kSharePeriod * busyShare_);
}

void CpuGate::Ended(pid_t pid, double cpuSeconds) {
    std::lock_guard lock(mutex_);
    auto it = verifiers_.find(pid);
    if (it == verifiers_.end()) return;
    auto ticks = static_cast<long long>(cpuSeconds * static_cast<double>(sysconf(_SC_CLK_TCK)));
    endedTicks_ += std::max(0LL, ticks - it->second);
    verifiers_.erase(it);
}

}  // namespace scores
