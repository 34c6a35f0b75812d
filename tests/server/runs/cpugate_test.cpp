// The gate that holds verifiers while the machine has no CPU time to spare: its rule on a sequence of
// windows, and the gate itself on this machine made busy by processes that spin.
#include <gtest/gtest.h>

#include <thread>

#include "server/runs/cpugate.h"
#include "tests/server/harness.h"

using scores::CpuGate;
using scores::SpareCpuRule;
using scorestest::CpuHogs;

namespace {

// Asks `gate` whether `pid` may run, every 50 ms for up to `seconds`, until it says no: the gate saw the
// machine busy, and the moment fell outside the verifier's share.
bool HeldWithin(CpuGate& gate, pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (!gate.MayRun(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

// Stops at once below a spare core; goes again only after three windows in a row with a core and a
// quarter. On one core the marks are a half and three quarters.
TEST(SpareCpuRule, StopsAtOnceAndGoesAgainAfterThreeSpareWindows) {
    struct Case {
        const char* what;
        double cores;
        std::vector<double> spare;
        std::vector<bool> free;  // after each window
    };
    const Case cases[] = {
        {"a spare machine", 2, {2.0, 1.5, 1.0}, {true, true, true}},
        {"a busy window", 2, {1.5, 0.99, 2.0}, {true, false, false}},
        {"between the marks keeps the state",
         4,
         {1.1, 0.5, 1.1, 1.2, 1.1},
         {true, false, false, false, false}},
        {"three spare windows", 2, {0.1, 1.3, 1.25, 2.0, 0.2}, {false, false, false, true, false}},
        {"an interruption starts the count again",
         8,
         {0.0, 1.3, 1.3, 1.2, 1.3, 1.3, 1.3},
         {false, false, false, false, false, false, true}},
        {"one core", 1, {0.6, 0.4, 0.8, 0.75, 0.7}, {true, false, false, false, false}},
        {"one core, spare again", 1, {0.4, 0.75, 0.8, 0.9}, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        SpareCpuRule rule(c.cores);
        for (std::size_t i = 0; i < c.spare.size(); ++i) {
            rule.Observe(c.spare[i]);
            EXPECT_EQ(rule.Free(), c.free[i]) << c.what << ", window " << i;
        }
    }
}

// With every CPU kept busy, a verifier is held but for its share of each half second, and a verifier with
// a full share never is. (When it lets go again is the rule's, above: other tests running beside this
// one may keep the machine busy for any time.)
TEST(CpuGate, HoldsVerifiersWhileTheMachineIsBusyButForTheirShare) {
    CpuHogs verifier(1);  // a stand-in verifier that uses no CPU
    const pid_t pid = verifier.Pids().at(0);
    CpuGate gate(0.5), full(1);
    CpuHogs hogs;
    ASSERT_TRUE(HeldWithin(gate, pid, 5)) << "the gate never saw the machine busy";
    // A time long past, so that these questions take no new measurement.
    const auto period = CpuGate::Clock::time_point() + CpuGate::kSharePeriod * 1000;
    EXPECT_TRUE(gate.MayRun(pid, period + std::chrono::milliseconds(10)));
    EXPECT_TRUE(gate.MayRun(pid, period + std::chrono::milliseconds(240)));
    EXPECT_FALSE(gate.MayRun(pid, period + std::chrono::milliseconds(260)));
    EXPECT_FALSE(gate.MayRun(pid, period + std::chrono::milliseconds(490)));
    EXPECT_TRUE(full.MayRun(pid, period + std::chrono::milliseconds(490)));
}
