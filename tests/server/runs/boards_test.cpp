// What verified runs show: the game's boards and the verified boards, the web page and the proof's
// download, and the operator's commands on runs.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <thread>

#include "tests/server/runs/fixture.h"

using namespace scorestest;

namespace {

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
    EXPECT_EQ(info.verdict.score, 4321);
    EXPECT_EQ(info.header.name, "Ann");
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
