// The abuse limits of a public board: requests the protocol allows but an operator does not want, each
// refused with its status and line, and none of them recorded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <span>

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

// The daily counts are per sender: however many addresses one sender brings, a new player from anywhere
// else still has the whole quota.
TEST(DailyQuota, ManyAddressesLeaveOthersTheirQuota) {
    scores::DailyQuota quota;
    constexpr int kLimit = 20;
    const int64_t day = 20000;
    for (int i = 0; i < 150000; ++i)
        ASSERT_TRUE(quota.Take("10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
                                   std::to_string(i & 255),
                               kLimit, day));
    for (int i = 0; i < kLimit; ++i) EXPECT_TRUE(quota.Take("192.0.2.1", kLimit, day)) << i;
    EXPECT_FALSE(quota.Take("192.0.2.1", kLimit, day));
    EXPECT_TRUE(quota.Take("192.0.2.2", kLimit, day));
    EXPECT_TRUE(quota.Take("192.0.2.1", kLimit, day + 1));  // a new day
}

// One IPv6 host holds a whole /64: its addresses count as one sender. IPv4 addresses, also when a
// dual-stack socket shows them mapped into IPv6, count one by one.
TEST(DailyQuota, IPv6CountsPerSlash64) {
    struct Case {
        std::string first, second;
        bool same;
    };
    const Case cases[] = {
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
        {"2001:db8:1:2::1", "2001:0db8:0001:0002:0:0:0:9", true},
        {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
        {"198.51.100.7", "::ffff:198.51.100.7", true},
        {"198.51.100.7", "198.51.100.8", false},
    };
    for (const auto& c : cases) {
        scores::DailyQuota quota;
        ASSERT_TRUE(quota.Take(c.first, 1, 1));
        EXPECT_EQ(quota.Take(c.second, 1, 1), !c.same) << c.first << " then " << c.second;
        EXPECT_EQ(scores::QuotaKey(c.first) == scores::QuotaKey(c.second), c.same)
            << c.first << " " << c.second;
    }
}

// Sends that could not be stored (503 during an outage) use none of their address's quota.
TEST_F(Limits, SendsRefusedInAnOutageUseNoQuota) {
    class Failing final : public ForwardingStorage {
    public:
        using ForwardingStorage::ForwardingStorage;
        bool Record(std::span<const Submission> batch, int64_t now, scores::Versions& written) override {
            return !down && inner_->Record(batch, now, written);
        }
        std::atomic<bool> down{false};
    };
    auto opened = Open(*db);
    ASSERT_TRUE(opened);
    auto failing = std::make_unique<Failing>(std::move(opened));
    Failing& storage = *failing;
    auto options = TestServer::NoLimit();
    options.trustedProxies = {"127.0.0.1"};
    auto limits = TestServer::OpenLimits();
    limits.newIdsPerDay = 2;
    limits.renamesPerDay = 1;
    TestServer server(std::move(failing), options, limits);
    const std::string a = "198.51.100.1";
    auto send = [&](int player, const std::string& name) {
        Submission s = MakeSubmission(player, name);
        s.best[0] = BestRun{100 + player, 1};
        return GetFor(server.Port(), Target(s), a).status;
    };
    ASSERT_EQ(send(1, "Ann"), 200);
    storage.down = true;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(send(2 + i, "New"), 503);
        EXPECT_EQ(send(1, "Anna" + std::to_string(i)), 503);
    }
    storage.down = false;
    EXPECT_EQ(send(2, "Bob"), 200);    // a's second new id
    EXPECT_EQ(send(3, "Cat"), 429);    // a's third
    EXPECT_EQ(send(1, "Anna"), 200);   // a's first rename
    EXPECT_EQ(send(1, "Annie"), 429);  // a's second
}
