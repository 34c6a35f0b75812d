// The sandboxed child. It is started with clone(CLONE_VM | CLONE_VFORK), as posix_spawn starts one: a
// fork would copy the server's page tables, stalling every one of its threads for milliseconds (and
// then each page it writes until the exec), which showed as the game's slowest replies. Sharing the
// server's memory, the child runs on a stack of its own, with every signal blocked until its handlers
// are reset, writes nothing but its own stack, and makes system calls only; everything it needs is
// prepared before. The calling thread waits until the child has called exec or given up.
#include "server/runs/sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace scores {
namespace {

using Clock = std::chrono::steady_clock;

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
#error "the verifier's seccomp filter knows x86-64 and AArch64 only"
#endif
constexpr uint32_t kX32Bit = 0x40000000;  // x86-64's second system call table, which would bypass the list
constexpr int kHighFd = 100;              // where the child's descriptors wait before they take 0..3
constexpr int kStatusFd = 3;
constexpr rlim_t kMaxFileBytes = 16 << 20;
constexpr rlim_t kMaxFiles = 64;
constexpr auto kPollStep = std::chrono::milliseconds(20);
constexpr int kNice = 19;
constexpr std::size_t kChildStack = 64 * 1024;

// The child runs on a stack the sanitizer does not know, in memory it shares with the server: its
// functions must not mark that stack in the shared shadow memory.
#define CHILD_CODE __attribute__((no_sanitize("address", "undefined")))

#define DENY(nr) \
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (nr), 0, 1), BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM)
const sock_filter kFilter[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, kX32Bit, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    DENY(__NR_socket),
    DENY(__NR_socketpair),
    DENY(__NR_io_uring_setup),
    DENY(__NR_ptrace),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};
#undef DENY

int High(int fd) {
    int high = fcntl(fd, F_DUPFD_CLOEXEC, kHighFd);
    close(fd);
    return high;
}

CHILD_CODE void WriteAll(int fd, const void* data, std::size_t size) {
    auto p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) p += n, size -= n;
    }
}

// Writes a /proc/self file in the child; false on failure.
CHILD_CODE bool WriteProc(const char* path, const char* text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
    close(fd);
    return ok;
}

struct ChildPlan {
    const char* exe;
    char* const* argv;
    char* const* envp;
    const char* dir;
    int input, output, devNull, status;
    pid_t parent;
    rlimit cpu, memory;
    const char* uidMap;
    const char* gidMap;
    sock_fprog filter;
    sigset_t signalMask;  // the caller's, restored before exec
};

// Writes a status byte first ('n': a network namespace of its own, 'f': the filter
// only), then on failure the step that failed and the errno.
[[noreturn]] CHILD_CODE void ChildFailed(char step) {
    int e = errno;
    char message[1 + sizeof e] = {step};
    std::memcpy(message + 1, &e, sizeof e);
    WriteAll(kStatusFd, message, sizeof message);
    _exit(127);
}

[[noreturn]] CHILD_CODE void Child(const ChildPlan& plan) {
    // The server's handlers would run in the server's memory: the exec resets them, and until then
    // every signal stays blocked.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN ||
            action.sa_handler == SIG_DFL)
            continue;
        action.sa_handler = SIG_DFL;
        action.sa_flags = 0;
        sigaction(signal, &action, nullptr);
    }
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != plan.parent) _exit(127);
    if (dup2(plan.input, 0) < 0 || dup2(plan.output, 1) < 0 || dup2(plan.devNull, 2) < 0 ||
        dup3(plan.status, kStatusFd, O_CLOEXEC) < 0)
        _exit(127);
    if (syscall(SYS_close_range, kStatusFd + 1, ~0U, 0) != 0)
        for (int fd = kStatusFd + 1; fd < 1024; ++fd) close(fd);
    char network = 'n';
    if (unshare(CLONE_NEWNET) != 0) {
        // Without the right to make namespaces directly, a user namespace may grant it.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 && WriteProc("/proc/self/setgroups", "deny") &&
            WriteProc("/proc/self/uid_map", plan.uidMap) && WriteProc("/proc/self/gid_map", plan.gidMap))
            network = 'n';
        else
            network = 'f';
    }
    WriteAll(kStatusFd, &network, 1);
    // The lowest priority: the server's own threads, answering the game, come first.
    setpriority(PRIO_PROCESS, 0, kNice);
    if (chdir(plan.dir) != 0) ChildFailed('d');
    umask(077);
    rlimit noCore{0, 0}, files{kMaxFiles, kMaxFiles}, fileSize{kMaxFileBytes, kMaxFileBytes};
    if (setrlimit(RLIMIT_CPU, &plan.cpu) != 0 || setrlimit(RLIMIT_AS, &plan.memory) != 0 ||
        setrlimit(RLIMIT_CORE, &noCore) != 0 || setrlimit(RLIMIT_NOFILE, &files) != 0 ||
        setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
        ChildFailed('r');
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &plan.filter) != 0)
        ChildFailed('s');
    sigprocmask(SIG_SETMASK, &plan.signalMask, nullptr);
    execve(plan.exe, plan.argv, plan.envp);
    ChildFailed('e');
}

CHILD_CODE int ChildEntry(void* plan) { Child(*static_cast<const ChildPlan*>(plan)); }

// Starts the child; the child's id, or -1.
pid_t StartChild(ChildPlan& plan) {
    void* stack =
        mmap(nullptr, kChildStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return -1;
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &plan.signalMask);
    pid_t pid =
        clone(ChildEntry, static_cast<char*>(stack) + kChildStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    int error = errno;
    pthread_sigmask(SIG_SETMASK, &plan.signalMask, nullptr);
    munmap(stack, kChildStack);
    errno = error;
    return pid;
}

std::string StepText(char step) {
    switch (step) {
        case 'd':
            return "cannot enter its working folder";
        case 'r':
            return "cannot set its limits";
        case 's':
            return "cannot install its system call filter";
        default:
            return "cannot execute it";
    }
}

}  // namespace

SandboxResult RunSandboxed(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& input, const SandboxLimits& limits, const SandboxCalls& calls) {
    SandboxResult result;
    std::error_code ec;
    std::string dirTemplate =
        (std::filesystem::temp_directory_path(ec) / "cratecrawl-verify.XXXXXX").string();
    if (!mkdtemp(dirTemplate.data())) {
        result.error = "cannot make a working folder: " + std::string(std::strerror(errno));
        return result;
    }
    const std::string dir = dirTemplate;
    struct Cleanup {
        std::string dir;
        std::vector<int> fds;
        ~Cleanup() {
            for (int fd : fds)
                if (fd >= 0) close(fd);
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } cleanup{dir, {}};

    int inputFd = memfd_create("proof", MFD_CLOEXEC);
    int out[2] = {-1, -1}, status[2] = {-1, -1};
    int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (inputFd < 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(status, O_CLOEXEC) != 0 || devNull < 0) {
        result.error = "cannot make its descriptors: " + std::string(std::strerror(errno));
        for (int fd : {inputFd, out[0], out[1], status[0], status[1], devNull})
            if (fd >= 0) close(fd);
        return result;
    }
    WriteAll(inputFd, input.data(), input.size());
    lseek(inputFd, 0, SEEK_SET);
    inputFd = High(inputFd);
    int outWrite = High(out[1]), statusWrite = High(status[1]);
    devNull = High(devNull);
    cleanup.fds = {inputFd, out[0], outWrite, status[0], statusWrite, devNull};
    fcntl(out[0], F_SETFL, O_NONBLOCK);

    std::vector<std::string> argStore = {exe};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string home = "HOME=" + dir, tmp = "TMPDIR=" + dir;
    std::string locale = "LC_ALL=C", path = "PATH=/usr/bin:/bin";
    char* envp[] = {home.data(), tmp.data(), locale.data(), path.data(), nullptr};
    std::string uidMap = std::to_string(getuid()) + " " + std::to_string(getuid()) + " 1";
    std::string gidMap = std::to_string(getgid()) + " " + std::to_string(getgid()) + " 1";
    rlim_t cpu = static_cast<rlim_t>(limits.cpu.count());
    ChildPlan plan{
        exe.c_str(),
        argv.data(),
        envp,
        dir.c_str(),
        inputFd,
        outWrite,
        devNull,
        statusWrite,
        getpid(),
        rlimit{cpu, cpu + 1},
        rlimit{limits.memoryBytes, limits.memoryBytes},
        uidMap.c_str(),
        gidMap.c_str(),
        sock_fprog{static_cast<unsigned short>(std::size(kFilter)), const_cast<sock_filter*>(kFilter)},
        {}};

    auto start = Clock::now();
    pid_t pid = StartChild(plan);
    if (pid < 0) {
        result.error = "cannot start a process: " + std::string(std::strerror(errno));
        return result;
    }
    setpgid(pid, pid);
    // Asks the caller whether the child may run, and stops or continues it when the answer changes.
    bool held = false;
    Clock::duration heldFor{};  // the time held stopped, up to `heldSince`
    Clock::time_point heldSince;
    auto askToRun = [&](Clock::time_point now) {
        if (!calls.mayRun || calls.mayRun(pid) != held) return;
        held = !held;
        kill(-pid, held ? SIGSTOP : SIGCONT);
        if (held)
            heldSince = now;
        else
            heldFor += now - heldSince;
    };
    askToRun(Clock::now());  // at once, so a child that may not run yet is stopped before it has done much
    close(outWrite);
    close(statusWrite);
    cleanup.fds = {inputFd, out[0], status[0], devNull};

    // The status pipe closes at exec (or when the child gives up).
    std::string report;
    char buf[65536];
    ssize_t n;
    while ((n = read(status[0], buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        report.append(buf, n);
    }
    result.isolatedNetwork = !report.empty() && report[0] == 'n';
    auto stop = [&](SandboxResult::End end) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        result.end = end;
    };
    bool failedToStart = report.size() >= 2 + sizeof(int);
    if (failedToStart) {
        int e = 0;
        std::memcpy(&e, report.data() + 2, sizeof e);
        result.error = StepText(report[1]) + ": " + std::strerror(e);
        stop(SandboxResult::End::NotStarted);
    }

    int waitStatus = 0;
    rusage usage{};
    bool exited = false, outOpen = true, decided = failedToStart;
    auto nextTick = start + calls.tickEvery;
    while (!exited) {
        if (wait4(pid, &waitStatus, WNOHANG, &usage) == pid) exited = true;
        if (outOpen) {
            pollfd p{out[0], POLLIN, 0};
            if (!exited) poll(&p, 1, static_cast<int>(kPollStep.count()));
            while ((n = read(out[0], buf, sizeof buf)) > 0) {
                if (!decided) result.output.append(buf, n);
                if (!decided && result.output.size() > limits.maxOutput) {
                    result.output.resize(limits.maxOutput);
                    stop(SandboxResult::End::Output);
                    decided = true;
                }
            }
            if (n == 0) outOpen = false;
        } else if (!exited) {
            usleep(static_cast<useconds_t>(std::chrono::microseconds(kPollStep).count()));
        }
        auto now = Clock::now();
        if (!exited && !decided) askToRun(now);
        if (!exited && !decided && !held && now >= start + limits.wall + heldFor) {
            stop(SandboxResult::End::WallClock);
            decided = true;
        }
        if (!exited && !decided && calls.tick && now >= nextTick) {
            nextTick = now + calls.tickEvery;
            if (!calls.tick()) {
                stop(SandboxResult::End::Cancelled);
                decided = true;
            }
        }
        if (decided && !exited) {
            wait4(pid, &waitStatus, 0, &usage);
            exited = true;
        }
    }
    kill(-pid, SIGKILL);  // whatever it started
    auto end = Clock::now();
    if (held) heldFor += end - heldSince;
    result.seconds = std::chrono::duration<double>(end - start - heldFor).count();
    result.heldSeconds = std::chrono::duration<double>(heldFor).count();
    result.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (calls.ended) calls.ended(pid, result.cpuSeconds);
    result.maxResidentKiB = usage.ru_maxrss;
    if (decided) return result;
    if (WIFEXITED(waitStatus)) {
        result.end = SandboxResult::End::Exited;
        result.code = WEXITSTATUS(waitStatus);
    } else {
        int signal = WTERMSIG(waitStatus);
        bool cpuSpent = result.cpuSeconds + 0.05 >= static_cast<double>(limits.cpu.count());
        result.end = signal == SIGXCPU || (signal == SIGKILL && cpuSpent) ? SandboxResult::End::CpuLimit
                                                                          : SandboxResult::End::Signalled;
        result.code = signal;
    }
    return result;
}

}  // namespace scores
