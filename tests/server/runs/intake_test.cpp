// Taking run proofs in: a proof the server cannot use is refused with a one-line reason and leaves
// nothing stored (the stand-in verifier never sees it).
#include <gtest/gtest.h>

#include "tests/server/runs/fixture.h"

using namespace scorestest;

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

// A proof of a player the server has not seen takes one of its sender's new ids for the day, from the
// quota score sends take theirs from; a known player's proof takes none, and a refused proof is not kept.
TEST_P(Runs, AProofOfANewPlayerTakesOneOfItsSendersNewIds) {
    auto limits = TestServer::OpenLimits();
    limits.newIdsPerDay = 2;
    TestServer server(*db, TestServer::NoLimit(), limits);
    ASSERT_EQ(Get(server.Port(), Target(Scored(1, "Ann", 100))).status, 200);
    struct Case {
        int player;
        int status;
    };
    const Case cases[] = {{1, 202}, {2, 202}, {3, 429}, {1, 202}};
    for (const Case& c : cases) {
        HttpReply r = Post(server.Port(), "/runs", ProofText(c.player, "P", 0, 50, 1));
        EXPECT_EQ(r.status, c.status) << "player " << c.player;
        if (c.status == 429) {
            EXPECT_EQ(r.body, "too many new players from this address today\n");
        }
    }
    EXPECT_EQ(CountRuns(), 3);
}
