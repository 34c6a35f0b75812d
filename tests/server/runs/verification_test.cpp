// Verifying run proofs with the stand-in verifier, which misbehaves on request (the real verifier's
// tests are in tests/e2e/verified_run_test.cpp): the pool's verdicts, how it survives a verifier that
// crashes, loops, allocates or floods, the metrics it keeps, and a verification that waits for spare CPU
// time.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "tests/server/runs/fixture.h"
#include "tests/server/serverprocess.h"

using namespace scorestest;

// One worker takes every misbehaviour in turn, rejects each with its reason and still verifies the
// good proof that comes last.
TEST_P(Runs, EachMisbehaviourIsRejectedWithItsReasonAndThePoolGoesOn) {
    TestServer server(*db, Verifying());
    struct Case {
        std::string mode, reason, metric;
    };
    const Case cases[] = {
        {"reject", "the run ends before its last update", "proof"},
        {"lie", "the run scored 101 with 2 awards, not the claimed 100 with 2", "claim"},
        {"crash", "the verifier crashed (SIGSEGV)", "crashed"},
        {"loop", "verification used more than 2 s of CPU time", "timeout"},
        {"sleep", "verification took longer than 5 s", "timeout"},
        {"alloc", "the verifier ran out of memory (64 MiB)", "memory"},
        {"flood", "the verifier wrote more than 64 KiB", "output"},
    };
    std::vector<long long> ids;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        ids.push_back(PostProof(server.Port(), ProofText(static_cast<int>(i) + 1, "P" + std::to_string(i), 0,
                                                         100, 2, "fake " + cases[i].mode + "\n")));
    long long good = PostProof(server.Port(), ProofText(99, "Good", 0, 100, 2, "fake ok\n"));
    ASSERT_EQ(WaitForRun(*db, good, "verified", 60), "verified");
    std::map<std::string, int> byReason;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        scores::RunInfo info = Run(ids[i]);
        EXPECT_EQ(info.state, "rejected") << cases[i].mode;
        ++byReason[cases[i].metric];
        // A loaded machine may give the looping verifier its wall-clock limit before its CPU time is spent.
        if (cases[i].mode == "loop" && info.verdict.reason == "verification took longer than 5 s") continue;
        EXPECT_EQ(info.verdict.reason, cases[i].reason) << cases[i].mode;
    }
    const std::string metrics = Get(server.Port(), "/metrics").body;
    EXPECT_NE(metrics.find("cratecrawl_scores_proofs_received_total 8\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("cratecrawl_scores_proofs_verified_total 1\n"), std::string::npos);
    for (const auto& [reason, n] : byReason)
        EXPECT_NE(metrics.find("cratecrawl_scores_proofs_rejected_total{reason=\"" + reason + "\"} " +
                               std::to_string(n) + "\n"),
                  std::string::npos)
            << reason;
    EXPECT_NE(metrics.find("cratecrawl_scores_verification_seconds_count 8\n"), std::string::npos);
    EXPECT_NE(metrics.find("cratecrawl_scores_proofs_waiting 0\n"), std::string::npos);
    // Nothing rejected reached a board.
    EXPECT_TRUE(FirstPlaceBecomes(server.Port(), 0, "Good"));
    auto tables = Tables(server.Port());
    EXPECT_EQ(tables.name[0][1], "");
    EXPECT_EQ(Get(server.Port(), "/healthz").status, 200);
}

// On a machine kept busy, a verification waits for spare CPU time but for its small share, and ends
// once the machine is spare again; the metrics say how long it was held.
TEST(RunsOnABusyMachine, AVerificationWaitsForSpareTimeAndThenEnds) {
    auto db = MakeScratchDb("sqlite");
    auto options = TestServer::NoLimit();
    options.verify.workers = 1;
    options.verify.verifier = CC_FAKE_VERIFIER;
    TestServer server(*db, options);
    long long id = 0;
    {
        CpuHogs hogs;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        HttpReply r = Post(server.Port(), "/runs", ProofText(1, "Patient", 0, 100, 2, "fake spin 400\n"));
        ASSERT_EQ(r.status, 202) << r.raw;
        id = std::atoll(r.body.c_str());
        // Its share, a twentieth of each half second (up to twice that, polled every 20 ms), gives it at
        // most 240 ms of the 400 it needs in three seconds.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_EQ(WaitForRun(*db, id, "verifying", 1), "verifying");
    }
    EXPECT_EQ(WaitForRun(*db, id, "verified", 60), "verified");
    const std::string metrics = Get(server.Port(), "/metrics").body;
    const std::string held = "\ncratecrawl_scores_verification_held_seconds_total ";
    auto at = metrics.find(held);
    ASSERT_NE(at, std::string::npos) << metrics;
    EXPECT_GT(std::atof(metrics.c_str() + at + held.size()), 2.0) << metrics;
}

// A verifier the server cannot start (here the server is short of descriptors to give it) is the
// server's trouble, not the proof's: the proof waits in the queue, and the health check says why.
TEST(RunsOnAServerInTrouble, AProofWaitsForAVerifierThatCannotStart) {
    auto db = MakeScratchDb("sqlite");
    ServerProcess server(
        CC_SCORES_EXE,
        {"--rate", "0", "--db", db->Url(), "--verifier", CC_FAKE_VERIFIER, "--verify-busy-share", "1"},
        ChildSetup{.filesSoft = 64, .filesHard = 64, .stderrPath = ""});
    ASSERT_NE(server.Port(), 0);
    HttpReply posted = Post(server.Port(), "/runs", ProofText(1, "Ann", 0, 100, 2, "fake ok\n"));
    ASSERT_EQ(posted.status, 202) << posted.raw;
    HttpReply health;
    for (int i = 0; i < 200 && health.status != 503; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        health = Get(server.Port(), "/healthz");
    }
    EXPECT_EQ(health.status, 503);
    EXPECT_EQ(health.body.find("the verifier cannot be started: cannot make its descriptors"), 0u)
        << health.body;
    std::string state = WaitForRun(*db, std::atoll(posted.body.c_str()), "queued", 10);
    EXPECT_EQ(state, "queued");
}
