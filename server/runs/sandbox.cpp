// The sandboxed child. It is started with clone(CLONE_VM | CLONE_VFORK), as posix_spawn starts one: a
// fork would copy the server's page tables, stalling every one of its threads for milliseconds (and
// then each page it writes until the exec), which showed as the game's slowest replies. Sharing the
// server's memory, the child runs on a stack of its own, with every signal blocked until its handlers
// are reset, writes nothing but its own stack, and makes system calls only; everything it needs is
// prepared before. The calling thread waits until the child has called exec or given up: a step that
// fails before the exec is reported on a status pipe, so a child that never ran (the server's trouble)
// is told from a program that failed.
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
#include <utility>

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

// Reports the step that failed and its errno on `fd` (the status pipe), then ends the child.
[[noreturn]] CHILD_CODE void ChildFailed(int fd, char step) {
    int e = errno;
    char message[1 + sizeof e] = {step};
    std::memcpy(message + 1, &e, sizeof e);
    WriteAll(fd, message, sizeof message);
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
    if (getppid() != plan.parent) ChildFailed(plan.status, 'p');
    if (dup3(plan.status, kStatusFd, O_CLOEXEC) < 0) ChildFailed(plan.status, 'i');
    if (dup2(plan.input, 0) < 0 || dup2(plan.output, 1) < 0 || dup2(plan.devNull, 2) < 0)
        ChildFailed(kStatusFd, 'i');
    if (syscall(SYS_close_range, kStatusFd + 1, ~0U, 0) != 0)
        for (int fd = kStatusFd + 1; fd < 1024; ++fd) close(fd);
    // Without the right to make namespaces directly, a user namespace may grant it; without either, the
    // filter alone keeps the child off the network.
    if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 &&
        WriteProc("/proc/self/setgroups", "deny") && WriteProc("/proc/self/uid_map", plan.uidMap))
        WriteProc("/proc/self/gid_map", plan.gidMap);
    // The lowest priority: the server's own threads, answering the game, come first.
    setpriority(PRIO_PROCESS, 0, kNice);
    if (chdir(plan.dir) != 0) ChildFailed(kStatusFd, 'd');
    umask(077);
    rlimit noCore{0, 0}, files{kMaxFiles, kMaxFiles}, fileSize{kMaxFileBytes, kMaxFileBytes};
    if (setrlimit(RLIMIT_CPU, &plan.cpu) != 0 || setrlimit(RLIMIT_AS, &plan.memory) != 0 ||
        setrlimit(RLIMIT_CORE, &noCore) != 0 || setrlimit(RLIMIT_NOFILE, &files) != 0 ||
        setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
        ChildFailed(kStatusFd, 'r');
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &plan.filter) != 0)
        ChildFailed(kStatusFd, 's');
    sigprocmask(SIG_SETMASK, &plan.signalMask, nullptr);
    execve(plan.exe, plan.argv, plan.envp);
    ChildFailed(kStatusFd, 'e');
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
        case 'p':
            return "its server ended";
        case 'i':
            return "cannot give it its streams";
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

// One sandboxed run in its phases: a working folder, the descriptors, the child's start and its exec,
// then watching it until it ends or is ended, and what it used. Until the child has started, a failure
// is the server's: the result says NotStarted and why.
class SandboxRun {
public:
    SandboxRun(const SandboxLimits& limits, const SandboxCalls& calls) : limits_(limits), calls_(calls) {}
    SandboxRun(const SandboxRun&) = delete;
    SandboxRun& operator=(const SandboxRun&) = delete;
    ~SandboxRun() {
        for (int fd : {input_, outRead_, outWrite_, statusRead_, statusWrite_, devNull_})
            if (fd >= 0) close(fd);
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    SandboxResult Run(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& input) {
        if (!MakeFolder() || !MakeDescriptors(input) || !Start(exe, args)) return std::move(result_);
        AwaitExec();
        Watch();
        Collect();
        return std::move(result_);
    }

private:
    bool NotStarted(const std::string& why) {
        result_.end = SandboxResult::End::NotStarted;
        result_.error = why + ": " + std::strerror(errno);
        return false;
    }

    bool MakeFolder() {
        std::error_code ec;
        std::string dir = (std::filesystem::temp_directory_path(ec) / "cratecrawl-verify.XXXXXX").string();
        if (!mkdtemp(dir.data())) return NotStarted("cannot make a working folder");
        dir_ = dir;
        return true;
    }

    // The child's ends wait at kHighFd and above, clear of 0..3, which the child gives them.
    bool MakeDescriptors(const std::string& input) {
        int out[2] = {-1, -1}, status[2] = {-1, -1};
        input_ = memfd_create("proof", MFD_CLOEXEC);
        bool made = pipe2(out, O_CLOEXEC) == 0 && pipe2(status, O_CLOEXEC) == 0;
        outRead_ = out[0], outWrite_ = out[1], statusRead_ = status[0], statusWrite_ = status[1];
        devNull_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (input_ < 0 || !made || devNull_ < 0) return NotStarted("cannot make its descriptors");
        WriteAll(input_, input.data(), input.size());
        lseek(input_, 0, SEEK_SET);
        for (int* fd : {&input_, &outWrite_, &statusWrite_, &devNull_}) {
            int high = fcntl(*fd, F_DUPFD_CLOEXEC, kHighFd);
            int error = errno;
            close(*fd);
            *fd = high;
            errno = error;
            if (high < 0) return NotStarted("cannot make its descriptors");
        }
        fcntl(outRead_, F_SETFL, O_NONBLOCK);
        return true;
    }

    bool Start(const std::string& exe, const std::vector<std::string>& args) {
        std::vector<std::string> argStore = {exe};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argStore) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string home = "HOME=" + dir_, tmp = "TMPDIR=" + dir_;
        std::string locale = "LC_ALL=C", path = "PATH=/usr/bin:/bin";
        char* envp[] = {home.data(), tmp.data(), locale.data(), path.data(), nullptr};
        std::string uidMap = std::to_string(getuid()) + " " + std::to_string(getuid()) + " 1";
        std::string gidMap = std::to_string(getgid()) + " " + std::to_string(getgid()) + " 1";
        rlim_t cpu = static_cast<rlim_t>(limits_.cpu.count());
        ChildPlan plan{
            exe.c_str(),
            argv.data(),
            envp,
            dir_.c_str(),
            input_,
            outWrite_,
            devNull_,
            statusWrite_,
            getpid(),
            rlimit{cpu, cpu + 1},
            rlimit{limits_.memoryBytes, limits_.memoryBytes},
            uidMap.c_str(),
            gidMap.c_str(),
            sock_fprog{static_cast<unsigned short>(std::size(kFilter)), const_cast<sock_filter*>(kFilter)},
            {}};
        start_ = Clock::now();
        pid_ = StartChild(plan);
        if (pid_ < 0) return NotStarted("cannot start a process");
        setpgid(pid_, pid_);
        AskToRun(Clock::now());  // at once, so a child that may not run yet is stopped before it does much
        for (int* fd : {&outWrite_, &statusWrite_}) close(std::exchange(*fd, -1));
        return true;
    }

    // The status pipe closes at the exec, or brings the step that failed.
    void AwaitExec() {
        std::string report;
        char buf[64];
        ssize_t n;
        while ((n = read(statusRead_, buf, sizeof buf)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            report.append(buf, n);
        }
        if (report.size() < 1 + sizeof(int)) return;
        int e = 0;
        std::memcpy(&e, report.data() + 1, sizeof e);
        result_.error = StepText(report[0]) + ": " + std::strerror(e);
        Stop(SandboxResult::End::NotStarted);
    }

    // Until the child has ended: its output read as it comes, its limits, the caller's questions.
    void Watch() {
        nextTick_ = start_ + calls_.tickEvery;
        while (!exited_) {
            if (wait4(pid_, &waitStatus_, WNOHANG, &usage_) == pid_) exited_ = true;
            ReadOutput();
            if (!exited_ && !decided_) Decide(Clock::now());
            if (decided_ && !exited_) {
                wait4(pid_, &waitStatus_, 0, &usage_);
                exited_ = true;
            }
        }
    }

    // Waits up to a poll step for output while the child runs.
    void ReadOutput() {
        if (!outOpen_) {
            if (!exited_) usleep(static_cast<useconds_t>(std::chrono::microseconds(kPollStep).count()));
            return;
        }
        pollfd p{outRead_, POLLIN, 0};
        if (!exited_) poll(&p, 1, static_cast<int>(kPollStep.count()));
        char buf[65536];
        ssize_t n;
        while ((n = read(outRead_, buf, sizeof buf)) > 0) {
            if (decided_) continue;
            result_.output.append(buf, n);
            if (result_.output.size() > limits_.maxOutput) {
                result_.output.resize(limits_.maxOutput);
                Stop(SandboxResult::End::Output);
            }
        }
        if (n == 0) outOpen_ = false;
    }

    void Decide(Clock::time_point now) {
        AskToRun(now);
        if (!held_ && now >= start_ + limits_.wall + heldFor_) return Stop(SandboxResult::End::WallClock);
        if (calls_.tick && now >= nextTick_) {
            nextTick_ = now + calls_.tickEvery;
            if (!calls_.tick()) Stop(SandboxResult::End::Cancelled);
        }
    }

    // Asks the caller whether the child may run, and stops or continues it when the answer changes.
    void AskToRun(Clock::time_point now) {
        if (!calls_.mayRun || calls_.mayRun(pid_) != held_) return;
        held_ = !held_;
        kill(-pid_, held_ ? SIGSTOP : SIGCONT);
        if (held_)
            heldSince_ = now;
        else
            heldFor_ += now - heldSince_;
    }

    void Stop(SandboxResult::End end) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        result_.end = end;
        decided_ = true;
    }

    // What the child used, and how it ended when nothing here ended it.
    void Collect() {
        kill(-pid_, SIGKILL);  // whatever it started
        auto end = Clock::now();
        if (held_) heldFor_ += end - heldSince_;
        result_.seconds = std::chrono::duration<double>(end - start_ - heldFor_).count();
        result_.heldSeconds = std::chrono::duration<double>(heldFor_).count();
        result_.cpuSeconds = usage_.ru_utime.tv_sec + usage_.ru_stime.tv_sec +
                             (usage_.ru_utime.tv_usec + usage_.ru_stime.tv_usec) / 1e6;
        if (calls_.ended) calls_.ended(pid_, result_.cpuSeconds);
        result_.maxResidentKiB = usage_.ru_maxrss;
        if (decided_) return;
        if (WIFEXITED(waitStatus_)) {
            result_.end = SandboxResult::End::Exited;
            result_.code = WEXITSTATUS(waitStatus_);
            return;
        }
        int signal = WTERMSIG(waitStatus_);
        bool cpuSpent = result_.cpuSeconds + 0.05 >= static_cast<double>(limits_.cpu.count());
        result_.end = signal == SIGXCPU || (signal == SIGKILL && cpuSpent) ? SandboxResult::End::CpuLimit
                                                                           : SandboxResult::End::Signalled;
        result_.code = signal;
    }

    const SandboxLimits& limits_;
    const SandboxCalls& calls_;
    SandboxResult result_;
    std::string dir_;
    int input_ = -1, outRead_ = -1, outWrite_ = -1, statusRead_ = -1, statusWrite_ = -1, devNull_ = -1;
    pid_t pid_ = -1;
    Clock::time_point start_, nextTick_;
    bool held_ = false;
    Clock::duration heldFor_{};  // the time held stopped, up to `heldSince_`
    Clock::time_point heldSince_;
    int waitStatus_ = 0;
    rusage usage_{};
    bool exited_ = false, outOpen_ = true, decided_ = false;
};

}  // namespace

SandboxResult RunSandboxed(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& input, const SandboxLimits& limits, const SandboxCalls& calls) {
    return SandboxRun(limits, calls).Run(exe, args, input);
}

}  // namespace scores
