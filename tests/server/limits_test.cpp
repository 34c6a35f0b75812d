// The abuse limits of a public board: requests the protocol allows but an operator does not want, each
// refused with its status and line, and none of them recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "tests/server/harness.h"

using namespace scorestest;
using scores::BestRun;
using scores::Submission;

namespace {

class Limits : public ::testing::Test {
protected:
    std::unique_ptr<ScratchDb> db = MakeScratchDb("sqlite");
};

// Today's date as the game writes it into a new user id (UTC here).
std::string Today() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char date[16];
    std::strftime(date, sizeof date, "%Y%m%d", &tm);
    return date;
}

}  // namespace

TEST_F(Limits, GamesDatesAndCeilings) {
    auto limits = TestServer::OpenLimits();
    limits.maxScore = {1000, 2000, 3000};
    TestServer server(*db, TestServer::NoLimit(), limits);

    auto scored = [](int player, int type, long long score) {
        Submission s = MakeSubmission(player, "P" + std::to_string(player));
        s.best[type] = BestRun{score, 1};
        return s;
    };
    auto otherGame = scored(1, 0, 10);
    otherGame.game = 546;
    auto otherGameRead = otherGame;
    otherGameRead.special = 1;
    auto future = scored(2, 0, 10);
    future.userId.replace(0, 8, "20991231");
    auto today = scored(3, 0, 10);
    today.userId.replace(0, 8, Today());

    struct Case {
        std::string what;
        Submission s;
        int status;
        std::string body;  // the one line of a refusal
    };
    const Case cases[] = {
        {"another game", otherGame, 404, "unknown game"},
        {"another game's tables", otherGameRead, 404, "unknown game"},
        {"an id dated 2099", future, 400, "user id dated in the future"},
        {"an id dated today", today, 200, ""},
        {"easy above its ceiling", scored(4, 0, 1001), 400, "score above the ceiling"},
        {"easy at its ceiling", scored(5, 0, 1000), 200, ""},
        {"normal at its ceiling", scored(6, 1, 2000), 200, ""},
        {"hard above its ceiling", scored(7, 2, 3001), 400, "score above the ceiling"},
    };
    for (const auto& c : cases) {
        HttpReply r = Get(server.Port(), Target(c.s));
        EXPECT_EQ(r.status, c.status) << c.what;
        if (c.status != 200) {
            EXPECT_EQ(r.body, c.body + "\n") << c.what;
        }
    }
    auto tables = Tables(server.Port());
    EXPECT_EQ(tables.name[0][0], "P5");
    EXPECT_EQ(tables.name[0][1], "P3");
    EXPECT_EQ(tables.name[0][2], "");
    EXPECT_EQ(tables.name[1][0], "P6");
    EXPECT_EQ(tables.name[2][0], "");
}

// New ids and name changes count per client address (here behind a trusted proxy) and day.
TEST_F(Limits, NewIdsAndRenamesPerAddressAndDay) {
    auto options = TestServer::NoLimit();
    options.trustedProxies = {"127.0.0.1"};
    auto limits = TestServer::OpenLimits();
    limits.newIdsPerDay = 2;
    limits.renamesPerDay = 1;
    TestServer server(*db, options, limits);

    const std::string a = "198.51.100.1", b = "198.51.100.2";
    struct Step {
        std::string client;
        int player;
        std::string name;
        int status;
        std::string body;
    };
    const std::string newIds = "too many new players from this address today\n";
    const std::string renames = "too many name changes from this address today\n";
    const Step steps[] = {
        {a, 1, "Ann", 200, ""},        {a, 2, "Bob", 200, ""},
        {a, 3, "Cat", 429, newIds},     // a's third new id
        {a, 1, "Ann", 200, ""},         // a known player
        {b, 3, "Cat", 200, ""},         // another address
        {a, 1, "Anna", 200, ""},        // a's first rename
        {a, 1, "Annie", 429, renames},  //
        {a, 1, "Anna", 200, ""},        // the stored name again is no change
        {b, 2, "Bo", 200, ""},          // b renames a's player: b's own count
    };
    int i = 0;
    for (const auto& step : steps) {
        Submission s = MakeSubmission(step.player, step.name);
        s.best[0] = BestRun{100 + step.player, 1};
        HttpReply r = GetFor(server.Port(), Target(s), step.client);
        EXPECT_EQ(r.status, step.status) << "step " << i;
        if (step.status != 200) {
            EXPECT_EQ(r.body, step.body) << "step " << i;
        }
        ++i;
    }
    auto tables = Tables(server.Port());
    EXPECT_EQ(tables.name[0][0], "Cat");
    EXPECT_EQ(tables.name[0][1], "Bo");
    EXPECT_EQ(tables.name[0][2], "Anna");
}
