// Runs a program as a sandboxed child process: the input on its standard input, its standard output
// read back (bounded), standard error discarded, no other descriptor. The child gets the lowest
// priority, CPU-time, memory, file-size and core limits (setrlimit), an empty working folder of its own
// that is removed afterwards, an empty environment, a new network namespace where the kernel grants
// one (else only the filter below), and a seccomp filter that refuses sockets, io_uring and ptrace. It is
// killed, with anything it started, at a wall-clock deadline, when it writes too much, when the caller
// cancels, and when the thread that started it ends. The caller may also hold it stopped for a while;
// that time does not count against the wall-clock limit. Blocking; call it from a worker thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace scores {

struct SandboxLimits {
    std::chrono::seconds cpu{120};
    std::chrono::milliseconds wall{245000};
    std::size_t memoryBytes = std::size_t(1) << 30;
    std::size_t maxOutput = 64 * 1024;
};

struct SandboxResult {
    enum class End {
        Exited,     // `code` is the exit status
        Signalled,  // `code` is the signal
        CpuLimit,
        WallClock,
        Output,      // wrote more than maxOutput
        Cancelled,   // the caller asked
        NotStarted,  // nothing ran, for the caller's trouble (not the program's): `error` says why
    } end = End::NotStarted;
    int code = 0;
    std::string output;
    std::string error;
    double seconds = 0;      // wall-clock time while it could run
    double heldSeconds = 0;  // wall-clock time the caller held it stopped
    double cpuSeconds = 0;   // user and system
    long maxResidentKiB = 0;
};

// What the caller hears while the child runs.
struct SandboxCalls {
    // Runs about every `tickEvery`, also while the child is held stopped; false cancels it.
    std::function<bool()> tick;
    std::chrono::milliseconds tickEvery{2000};
    // Asked every 20 ms or so with the child's process id: false stops it (SIGSTOP, to its whole process
    // group) until the answer is true again (SIGCONT).
    std::function<bool(pid_t)> mayRun;
    // The child ended, having used this many CPU seconds.
    std::function<void(pid_t, double)> ended;
};

SandboxResult RunSandboxed(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& input, const SandboxLimits& limits,
                           const SandboxCalls& calls = {});

}  // namespace scores
