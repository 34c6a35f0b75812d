// The verifier's sandbox, seen from inside by the stand-in verifier: what the child can reach, and
// how it ends when it will not end by itself.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "server/runs/sandbox.h"

using scores::RunSandboxed;
using scores::SandboxLimits;
using End = scores::SandboxResult::End;

namespace {

SandboxLimits Short() {
    SandboxLimits limits;
    limits.cpu = std::chrono::seconds(1);
    limits.wall = std::chrono::milliseconds(2500);
    limits.memoryBytes = std::size_t(64) << 20;
    return limits;
}

std::string Field(const std::string& output, const std::string& key) {
    auto at = output.find(key + " ");
    if (at == std::string::npos) return "<none>";
    auto end = output.find('\n', at);
    return output.substr(at + key.size() + 1, end - at - key.size() - 1);
}

}  // namespace

TEST(Sandbox, TheChildSeesOnlyItsStreamsAnEmptyFolderAndNoNetwork) {
    auto r = RunSandboxed(CC_FAKE_VERIFIER, {"probe"}, "input\n", Short());
    ASSERT_EQ(r.end, End::Exited) << r.error;
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(Field(r.output, "fds"), "0 1 2") << r.output;  // no inherited sockets or files
    EXPECT_EQ(Field(r.output, "entries"), "0");
    EXPECT_EQ(Field(r.output, "env"), "4");
    EXPECT_EQ(Field(r.output, "socket"), "Operation not permitted");
    EXPECT_EQ(Field(r.output, "blocked"), "0000000000000000");  // as this thread, which blocks none
    std::string cwd = Field(r.output, "cwd");
    EXPECT_NE(cwd, std::filesystem::current_path().string());
    EXPECT_FALSE(std::filesystem::exists(cwd)) << "the working folder outlived the child";
}

// The CPU limit is given a generous wall-clock limit, so a loaded machine cannot make it the wall's.
TEST(Sandbox, LimitsEndAChildThatWillNotEnd) {
    struct Case {
        std::string mode;
        std::chrono::milliseconds wall;
        End end;
    };
    const Case cases[] = {{"loop", std::chrono::milliseconds(20000), End::CpuLimit},
                          {"sleep", std::chrono::milliseconds(1500), End::WallClock},
                          {"flood", std::chrono::milliseconds(20000), End::Output}};
    for (const Case& c : cases) {
        SandboxLimits limits = Short();
        limits.wall = c.wall;
        auto started = std::chrono::steady_clock::now();
        auto r = RunSandboxed(CC_FAKE_VERIFIER, {c.mode}, "", limits);
        auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(r.end, c.end) << c.mode;
        EXPECT_LT(took, c.wall + std::chrono::milliseconds(500)) << c.mode;
    }
    SandboxLimits allocLimits = Short();
    allocLimits.wall = std::chrono::milliseconds(20000);
    auto r = RunSandboxed(CC_FAKE_VERIFIER, {"alloc"}, "", allocLimits);
    // The allocation that passes the limit fails (an uncaught bad_alloc). The child's peak resident size
    // also counts this process's pages, which it shared until its exec, so the bound is the larger of both.
    EXPECT_EQ(r.end, End::Signalled);
    EXPECT_EQ(r.code, SIGABRT);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    EXPECT_LE(r.maxResidentKiB, std::max<long>(self.ru_maxrss, 65 * 1024));
}

TEST(Sandbox, TheCallerCanCancelAndAMissingProgramDoesNotStart) {
    int ticks = 0;
    scores::SandboxCalls calls;
    calls.tick = [&] { return ++ticks < 2; };
    calls.tickEvery = std::chrono::milliseconds(100);
    auto r = RunSandboxed(CC_FAKE_VERIFIER, {"sleep"}, "", Short(), calls);
    EXPECT_EQ(r.end, End::Cancelled);
    EXPECT_EQ(ticks, 2);
    r = RunSandboxed("/nonexistent/cratecrawl-verify", {"-"}, "", Short());
    EXPECT_EQ(r.end, End::NotStarted);
    EXPECT_NE(r.error.find("cannot execute it"), std::string::npos) << r.error;
}

// A child the caller holds from its start stops (its whole process group: had it not, it would have
// ended while held), and the time held does not count against its wall-clock limit.
TEST(Sandbox, AHeldChildWaitsAndItsWallClockWithIt) {
    SandboxLimits limits = Short();
    limits.wall = std::chrono::milliseconds(2000);
    const auto release = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    pid_t asked = 0, ended = 0;
    double endedCpu = -1;
    scores::SandboxCalls calls;
    calls.mayRun = [&](pid_t pid) {
        asked = pid;
        return std::chrono::steady_clock::now() >= release;
    };
    calls.ended = [&](pid_t pid, double cpu) { ended = pid, endedCpu = cpu; };
    auto r = RunSandboxed(CC_FAKE_VERIFIER, {"slow", "100"}, "claim 7 1\n", limits, calls);
    ASSERT_EQ(r.end, End::Exited) << r.error;
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.output.find("score 7 awards 1"), std::string::npos) << r.output;
    EXPECT_GE(r.heldSeconds, 2.3);
    EXPECT_GT(asked, 0);
    EXPECT_EQ(ended, asked);
    EXPECT_DOUBLE_EQ(endedCpu, r.cpuSeconds);
}

// A child the server cannot give its streams (here: the server is short of descriptors) is the
// server's trouble, not the program's: it does not start, and says why.
TEST(Sandbox, AChildThatCannotBeGivenItsStreamsDoesNotStart) {
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    rlimit few = files;
    few.rlim_cur = 64;  // below where the sandbox keeps the child's descriptors until it starts
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    auto r = RunSandboxed(CC_FAKE_VERIFIER, {"ok"}, "claim 7 1\n", Short());
    setrlimit(RLIMIT_NOFILE, &files);
    EXPECT_EQ(r.end, End::NotStarted) << "exit status " << r.code;
    EXPECT_NE(r.error.find("descriptors"), std::string::npos) << r.error;
}
