// Run proofs across server processes: two instances on one PostgreSQL database verify a burst of proofs
// exactly once each, and a proof whose instance is killed in the middle of its verification is verified
// later (by another instance once the claim lapses, or by the same database's next server).
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "server/runs/runstore.h"
#include "tests/server/harness.h"
#include "tests/server/serverprocess.h"

using namespace scorestest;

namespace {

// Verifiers that never wait for spare CPU time: other tests running beside these would hold them.
std::vector<std::string> Args(const ScratchDb& db, int workers) {
    std::vector<std::string> args = {"--rate", "0", "--db", db.Url(), "--verifier", CC_FAKE_VERIFIER};
    args.insert(args.end(), {"--verifiers", std::to_string(workers), "--verify-busy-share", "1"});
    return args;
}

std::optional<std::vector<scores::RunInfo>> Runs(const ScratchDb& db) {
    auto store = scores::RunStore::Open(db.Url());
    EXPECT_TRUE(store) << store.Error();
    if (!store) return std::nullopt;
    auto runs = (*store)->List("", 1000);
    EXPECT_TRUE(runs) << runs.Error();
    return runs ? std::optional(*runs) : std::nullopt;
}

}  // namespace

TEST(RunInstances, TwoInstancesVerifyABurstExactlyOnceEach) {
    auto db = MakeScratchDb("postgresql");
    auto counted = std::filesystem::temp_directory_path() / ("cc-verified-" + std::to_string(getpid()));
    std::filesystem::remove(counted);
    ServerProcess a(CC_SCORES_EXE, Args(*db, 2)), b(CC_SCORES_EXE, Args(*db, 2));
    ASSERT_NE(a.Port(), 0);
    ASSERT_NE(b.Port(), 0);
    constexpr int kProofs = 24;
    for (int i = 1; i <= kProofs; ++i) {
        HttpReply r =
            Post(i % 2 ? a.Port() : b.Port(), "/runs",
                 ProofText(i, "P" + std::to_string(i), i % 3, i, 0, "fake count " + counted.string() + "\n"));
        ASSERT_EQ(r.status, 202) << r.raw;
    }
    std::optional<std::vector<scores::RunInfo>> runs;
    for (int i = 0; i < 600; ++i) {
        runs = Runs(*db);
        if (runs &&
            std::all_of(runs->begin(), runs->end(), [](const auto& r) { return r.state == "verified"; }))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), std::size_t(kProofs));
    std::set<std::string> workers;
    for (const auto& r : *runs) {
        EXPECT_EQ(r.state, "verified") << r.id;
        EXPECT_EQ(r.claims, 1) << r.id;
        workers.insert(r.claimedBy.substr(0, r.claimedBy.find('-')));
    }
    EXPECT_EQ(workers.size(), 2u) << "both instances took part";
    // The verifier itself ran once per proof.
    std::map<std::string, int> lines;
    std::ifstream in(counted);
    for (std::string line; std::getline(in, line);) ++lines[line];
    EXPECT_EQ(lines.size(), std::size_t(kProofs));
    for (const auto& [line, n] : lines) EXPECT_EQ(n, 1) << line;
    std::filesystem::remove(counted);
}

class KilledInstance : public ::testing::TestWithParam<std::string> {};

TEST_P(KilledInstance, LosesNoProofItWasVerifying) {
    auto db = MakeScratchDb(GetParam());
    long long id = 0;
    {
        ServerProcess doomed(CC_SCORES_EXE, Args(*db, 1));
        ASSERT_NE(doomed.Port(), 0);
        HttpReply r = Post(doomed.Port(), "/runs", ProofText(5, "Slow", 0, 300, 1, "fake slow 3000\n"));
        ASSERT_EQ(r.status, 202);
        id = std::atoll(r.body.c_str());
        ASSERT_EQ(WaitForRun(*db, id, "verifying"), "verifying");
        doomed.Stop(SIGKILL);
    }
    ServerProcess next(CC_SCORES_EXE, Args(*db, 1));
    ASSERT_NE(next.Port(), 0);
    ASSERT_EQ(WaitForRun(*db, id, "verified", 30), "verified");
    auto runs = Runs(*db);
    ASSERT_TRUE(runs && runs->size() == 1);
    EXPECT_EQ((*runs)[0].claims, 2);
    EXPECT_EQ((*runs)[0].verdict.score, 300);
}

INSTANTIATE_TEST_SUITE_P(Runs, KilledInstance, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// A worker that hangs (here on a table another session holds locked) makes /healthz answer 503 once it
// has been still for longer than any verification may take; it is healthy again when the worker moves.
TEST(RunInstances, HealthCheckReportsAStuckPool) {
    auto db = MakeScratchDb("postgresql");
    auto options = TestServer::NoLimit();
    options.verify.workers = 1;
    options.verify.verifier = CC_FAKE_VERIFIER;
    options.verify.cpu = std::chrono::seconds(1);  // at most 3 s a verification
    TestServer server(*db, options);
    ASSERT_EQ(Get(server.Port(), "/healthz").status, 200);

    PGconn* locker = PQconnectdb(db->Url().c_str());
    ASSERT_EQ(PQstatus(locker), CONNECTION_OK);
    PQclear(PQexec(locker, "BEGIN"));
    PGresult* lock = PQexec(locker, "LOCK TABLE runs IN ACCESS EXCLUSIVE MODE");
    ASSERT_EQ(PQresultStatus(lock), PGRES_COMMAND_OK);
    PQclear(lock);
    HttpReply health;
    for (int i = 0; i < 300 && health.status != 503; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        health = Get(server.Port(), "/healthz");
    }
    EXPECT_EQ(health.status, 503);
    EXPECT_EQ(health.body.find("verification worker 0 has not moved for "), 0u) << health.body;
    PQclear(PQexec(locker, "COMMIT"));
    PQfinish(locker);
    for (int i = 0; i < 100 && health.status != 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        health = Get(server.Port(), "/healthz");
    }
    EXPECT_EQ(health.status, 200);
}
