// Run proofs on both backends, verified by a stand-in verifier that misbehaves on request (the real
// verifier's tests are in realruns_test.cpp): posting, refusing bad proofs, the pool's verdicts and how
// it survives a verifier that crashes, loops, allocates or floods, the verified boards, the web page and
// the download, the metrics and the operator's commands.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <thread>

#include "server/runstore.h"
#include "tests/server/harness.h"

using namespace scorestest;

namespace {

class Runs : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { db = MakeScratchDb(GetParam()); }
    // A server whose pool runs the stand-in verifier with short limits. Its verifiers never wait for
    // spare CPU time: these tests are about verdicts, and other tests running beside them would make
    // them wait (that is tested on its own below).
    scores::ServerOptions Verifying(int workers = 1, scores::BoardSource boards = scores::BoardSource::All) {
        auto options = TestServer::NoLimit();
        options.verify.workers = workers;
        options.verify.verifier = CC_FAKE_VERIFIER;
        options.verify.cpu = std::chrono::seconds(2);
        options.verify.memoryMiB = 64;
        options.verify.busyShare = 1;
        options.boards = boards;
        return options;
    }
    long long PostProof(unsigned short port, const std::string& proof) {
        HttpReply r = Post(port, "/runs", proof);
        EXPECT_EQ(r.status, 202) << r.raw;
        return std::atoll(r.body.c_str());
    }
    scores::RunInfo Run(long long id) {
        std::string error;
        auto store = scores::RunStore::Open(db->Url(), error);
        scores::RunInfo info;
        bool found = false;
        EXPECT_TRUE(store && store->Show(id, info, found) && found) << error;
        return info;
    }
    int CountRuns() {
        std::string error;
        auto store = scores::RunStore::Open(db->Url(), error);
        auto runs = store ? store->List("", 1000) : std::nullopt;
        EXPECT_TRUE(runs) << error;
        return runs ? static_cast<int>(runs->size()) : -1;
    }
    std::unique_ptr<ScratchDb> db;
};

// Waits until the first place of a difficulty (0..2) of the tables is `name`; the boards reload within a
// second of a verdict.
bool FirstPlaceBecomes(unsigned short port, int difficulty, const std::string& name) {
    for (int i = 0; i < 150; ++i) {
        if (Tables(port).name[difficulty][0] == name) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The score sends the server has committed so far, from its metrics.
long Commits(TestServer& server) {
    constexpr std::string_view kCount = "cratecrawl_scores_commit_seconds_count ";
    std::string text = server.Board().GetMetrics().Text(0);
    auto at = text.find(kCount);
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + kCount.size());
}

}  // namespace

// A verdict only adds to what is stored, so after one the server still answers a player's unchanged
// resend from memory; after an operator's change, which may have removed it, the resend is written.
TEST_P(Runs, AVerdictKeepsResendsAnsweredFromMemoryAnOperatorsChangeDoesNot) {
    TestServer server(*db, Verifying());
    const std::string ann = Target(Scored(1, "Ann", {500, 1}));
    ASSERT_EQ(Get(server.Port(), ann).status, 200);
    ASSERT_EQ(Commits(server), 1);

    long long id = PostProof(server.Port(), ProofText(2, "Bob", 0, 900, 2, "fake ok\n"));
    ASSERT_EQ(WaitForRun(*db, id, "verified"), "verified");
    ASSERT_TRUE(FirstPlaceBecomes(server.Port(), 0, "Bob"));
    EXPECT_EQ(Get(server.Port(), ann).status, 200);
    EXPECT_EQ(Commits(server), 1);

    auto operatorSide = Open(*db);
    ASSERT_TRUE(operatorSide);
    ASSERT_EQ(operatorSide->Change({scores::AdminChange::Action::Hide, kGame, MakeSubmission(2).userId, 0}),
              1);
    ASSERT_TRUE(FirstPlaceBecomes(server.Port(), 0, "Ann"));
    EXPECT_EQ(Get(server.Port(), ann).status, 200);
    EXPECT_EQ(Commits(server), 2);
}

TEST_P(Runs, AVerifiedRunShowsOnThePageWithItsMarkAndItsProof) {
    TestServer server(*db, Verifying());
    const std::string proof = ProofText(1, "Ann", 1, 4321, 3, "fake ok\n0 seed 5\n");
    long long id = PostProof(server.Port(), proof);
    ASSERT_GT(id, 0);
    ASSERT_EQ(WaitForRun(*db, id, "verified"), "verified");
    scores::RunInfo info = Run(id);
    EXPECT_EQ(info.score, 4321);
    EXPECT_EQ(info.header.name, "Ann          ");
    EXPECT_EQ(info.claims, 1);
    EXPECT_LT(info.storedBytes, info.proofBytes + 64);

    HttpReply download = Get(server.Port(), "/runs/" + std::to_string(id));
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, proof);
    EXPECT_NE(download.raw.find("attachment; filename=\"cratecrawl-run-" + std::to_string(id) + ".txt\""),
              std::string::npos);

    HttpReply page = Get(server.Port(), "/");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.raw.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    // The name with the mark under it that a narrow screen shows (a link to the proof), the score, and the
    // mark's own column.
    const std::string link = "href=\"/runs/" + std::to_string(id) + "\"";
    EXPECT_NE(page.body.find("<td class=\"name\">Ann<a class=\"badge\" " + link), std::string::npos)
        << page.body;
    EXPECT_NE(page.body.find("&#10003; verified</a></td><td class=\"n\">4321</td>"), std::string::npos);
    EXPECT_NE(page.body.find("<td class=\"mark hide-narrow\">&#10003; verified</td>"), std::string::npos);
    EXPECT_EQ(page.body.find("<script"), std::string::npos);

    // The verified score also entered the game's board (Normal is the second difficulty).
    EXPECT_TRUE(FirstPlaceBecomes(server.Port(), 1, "Ann"));
    EXPECT_EQ(Tables(server.Port()).score[1][0], 4321);
}

TEST_P(Runs, BadProofsAreRefusedWithAReasonAndStoreNothing) {
    TestServer server(*db, Verifying());
    const std::string id = MakeSubmission(1).userId;
    const std::string head = "cratecrawl-proof 1\ngame 545\nbuild test\nplayer " + id + " Ann\nupdates 60\n";
    const std::string tail = "difficulty 0\nclaim 1 0\n";
    // `head` with its line for `key` replaced.
    auto Edited = [&](const std::string& key, const std::string& line) {
        std::string text = head;
        size_t at = text.find("\n" + key + " ") + 1;
        return text.replace(at, text.find('\n', at) - at, line);
    };
    struct Case {
        std::string proof;
        int status;
        std::string reason;
    };
    const Case cases[] = {
        {"hello\n", 400, "not a run proof"},
        {"cratecrawl-proof 2\n" + head.substr(19) + tail, 400, "proof version 2 is newer than this verifier"},
        {head + "claim 1 0\n0 seed 1\n", 400, "no \"difficulty\" line"},
        {head + "difficulty 3\nclaim 1 0\n", 400, "line 6: \"difficulty 3\": 0 Easy, 1 Normal or 2 Hard"},
        {head + "difficulty 0\nclaim -5 0\n", 400, "line 7: \"claim -5 0\": a score and an award count"},
        {head + "difficulty 0\ndifficulty 1\nclaim 5 0\n", 400, "line 7: a second \"difficulty\" line"},
        {Edited("player", "player 2024 Ann") + tail, 400, "line 4: \"player 2024 Ann\": the user id"},
        {Edited("player", "player " + id + " A name too long") + tail, 400,
         "line 4: \"player " + id + " A name too long\": the name is at most 13"},
        {Edited("player", "player " + id + " Ann\x01") + tail, 400, "line 4: \"player " + id},
        {Edited("game", "game 546") + tail, 404, "unknown game"},
        {Edited("player", "player 20991231235959123 Ann") + tail, 400, "user id dated in the future"},
        {Edited("player", "player 20241305090703123 Ann") + tail, 400, "implausible user id"},
    };
    for (const Case& c : cases) {
        HttpReply r = Post(server.Port(), "/runs", c.proof);
        EXPECT_EQ(r.status, c.status) << c.proof;
        EXPECT_EQ(r.body.find(c.reason), 0u) << r.body;
    }
    HttpReply tooLarge = SendRaw(server.Port(), "POST /runs HTTP/1.0\r\nContent-Length: 4194305\r\n\r\n");
    EXPECT_EQ(tooLarge.status, 413);
    EXPECT_EQ(tooLarge.body, "proof larger than 4 MiB\n");
    HttpReply noLength = SendRaw(server.Port(), "POST /runs HTTP/1.0\r\n\r\n");
    EXPECT_EQ(noLength.status, 411);
    EXPECT_EQ(CountRuns(), 0);
    EXPECT_EQ(Get(server.Port(), "/runs/1").status, 404);
}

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
        if (cases[i].mode == "loop" && info.reason == "verification took longer than 5 s") continue;
        EXPECT_EQ(info.reason, cases[i].reason) << cases[i].mode;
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

// With verified boards a GET score without a verified run stays off the game's board and the page; a
// verified run of the same player puts its own score there.
TEST_P(Runs, ForgedScoresStayOffVerifiedBoards) {
    TestServer server(*db, Verifying(1, scores::BoardSource::Verified));
    HttpReply forged = Get(server.Port(), Target(Scored(7, "Forger", 999999)));
    EXPECT_EQ(forged.status, 200);
    EXPECT_EQ(ReadReply(forged.body).name[0][0], "");
    long long id = PostProof(server.Port(), ProofText(8, "Honest", 0, 1200, 4, "fake ok\n"));
    ASSERT_EQ(WaitForRun(*db, id, "verified"), "verified");
    long long doctored = PostProof(server.Port(), ProofText(7, "Forger", 0, 999999, 1, "fake reject\n"));
    ASSERT_EQ(WaitForRun(*db, doctored, "rejected"), "rejected");

    EXPECT_TRUE(FirstPlaceBecomes(server.Port(), 0, "Honest"));
    auto tables = Tables(server.Port());
    EXPECT_EQ(tables.score[0][0], 1200);
    EXPECT_EQ(tables.name[0][1], "");
    std::string page = Get(server.Port(), "/boards/easy").body;
    EXPECT_NE(page.find(">Honest<"), std::string::npos);
    EXPECT_EQ(page.find("Forger"), std::string::npos);
    EXPECT_EQ(page.find("999999"), std::string::npos);
}

TEST_P(Runs, NamesAreEscapedOnThePage) {
    TestServer server(*db, Verifying());
    ASSERT_EQ(Get(server.Port(), Target(Scored(3, "<b>&\"x'", 50))).status, 200);
    std::string page = Get(server.Port(), "/").body;
    EXPECT_NE(page.find("&lt;b&gt;&amp;&quot;x&#39;"), std::string::npos);
    EXPECT_EQ(page.find("<b>&"), std::string::npos);
    EXPECT_EQ(Get(server.Port(), "/boards/extreme").status, 404);
}

TEST_P(Runs, OperatorListsShowsReverifiesAndDeletesRuns) {
    long long id = 0;
    {
        TestServer server(*db, Verifying());
        id = PostProof(server.Port(), ProofText(4, "Cy", 2, 700, 1, "fake ok\n"));
        ASSERT_EQ(WaitForRun(*db, id, "verified"), "verified");
    }
    auto admin = [&](const std::string& args) {
        std::string out;
        FILE* p = popen(
            (std::string(CC_SCORES_EXE) + " admin --db '" + db->Url() + "' runs " + args + " 2>&1").c_str(),
            "r");
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        int status = pclose(p);
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, out);
    };
    auto [listCode, list] = admin("list verified");
    EXPECT_EQ(listCode, 0);
    EXPECT_NE(list.find(MakeSubmission(4).userId + " Cy"), std::string::npos) << list;
    auto [showCode, show] = admin("show " + std::to_string(id));
    EXPECT_EQ(showCode, 0);
    EXPECT_NE(show.find("state       verified"), std::string::npos) << show;
    EXPECT_NE(show.find("claim       score 700, awards 1"), std::string::npos);
    EXPECT_EQ(admin("show " + std::to_string(id) + " --proof").second,
              ProofText(4, "Cy", 2, 700, 1, "fake ok\n"));

    EXPECT_EQ(admin("reverify " + std::to_string(id)).first, 0);
    EXPECT_EQ(Run(id).state, "queued");
    {
        TestServer server(*db, Verifying());
        ASSERT_EQ(WaitForRun(*db, id, "verified"), "verified");
        EXPECT_EQ(Run(id).claims, 2);
        EXPECT_NE(Get(server.Port(), "/boards/hard").body.find("href=\"/runs/" + std::to_string(id)),
                  std::string::npos);
    }
    EXPECT_EQ(admin("delete " + std::to_string(id)).first, 0);
    EXPECT_EQ(admin("delete " + std::to_string(id)).first, 1);
    EXPECT_EQ(admin("show 999").first, 1);
    EXPECT_EQ(admin("frobnicate").first, 2);
    TestServer server(*db, Verifying());
    std::string page = Get(server.Port(), "/boards/hard").body;
    EXPECT_EQ(page.find("href=\"/runs/"), std::string::npos);
    EXPECT_EQ(Get(server.Port(), "/runs/" + std::to_string(id)).status, 404);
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

INSTANTIATE_TEST_SUITE_P(Proofs, Runs, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });
