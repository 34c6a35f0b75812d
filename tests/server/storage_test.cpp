// The same behaviour suite against both backends: an SQLite file in a temp directory and a fresh
// database on the scratch PostgreSQL server. Includes many clients at once and a server killed with
// SIGKILL in the middle of a load.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "server/sqllink.h"
#include "tests/server/harness.h"
#include "tests/server/serverprocess.h"

using namespace scorestest;
using scores::BestRun;
using scores::Submission;

namespace {

class Backend : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { db = MakeScratchDb(GetParam()); }
    std::unique_ptr<ScratchDb> db;
};

bool Record(scores::Storage& storage, const std::vector<Submission>& batch, int64_t now) {
    scores::Versions written;
    return storage.Record(batch, now, written);
}

}  // namespace

TEST_P(Backend, KeepsEachPlayersBestAndNewestName) {
    auto storage = Open(*db);
    ASSERT_TRUE(storage);
    ASSERT_TRUE(Record(*storage, std::vector{Scored(1, "Ann", {500, 5}, {0, 0}, {70, 1})}, 100));
    ASSERT_TRUE(
        Record(*storage, std::vector{Scored(1, "Annie", {300, 9}, {40, 2})}, 200));  // worse easy score

    auto easy = storage->Best(kGame, 1, MakeSubmission(1).userId);
    ASSERT_TRUE(easy);
    EXPECT_EQ(easy->score, 500);
    EXPECT_EQ(easy->awards, 5);
    EXPECT_EQ(easy->achieved, 100);
    EXPECT_EQ(easy->name, "Annie        ");
    EXPECT_EQ(storage->Best(kGame, 2, MakeSubmission(1).userId)->score, 40);
    EXPECT_EQ(storage->Best(kGame, 3, MakeSubmission(1).userId)->score, 70);
    EXPECT_EQ(storage->Best(kGame, 1, MakeSubmission(2).userId)->score, 0);

    ASSERT_TRUE(Record(*storage, std::vector{Scored(1, "Annie", {800, 8})}, 300));
    easy = storage->Best(kGame, 1, MakeSubmission(1).userId);
    EXPECT_EQ(easy->score, 800);
    EXPECT_EQ(easy->achieved, 300);
}

TEST_P(Backend, BoardsHoldTheTopFiveInOrder) {
    auto storage = Open(*db);
    ASSERT_TRUE(storage);
    // Within one batch, and across batches; equal scores keep the older run first.
    ASSERT_TRUE(Record(*storage,
                       std::vector{Scored(1, "p1", {100, 1}), Scored(2, "p2", {400, 1}),
                                   Scored(3, "p3", {100, 1}), Scored(4, "p4", {50, 1})},
                       10));
    ASSERT_TRUE(Record(*storage,
                       std::vector{Scored(5, "p5", {100, 1}), Scored(6, "p6", {900, 1}),
                                   Scored(7, "p7", {20, 1}, {0, 0}, {1, 1})},
                       5));
    auto snapshot = storage->Load(kGame);
    ASSERT_TRUE(snapshot);
    const auto* boards = &snapshot->boards;
    std::vector<std::string> names;
    for (const auto& e : (*boards)[0]) names.push_back(e.name.substr(0, 2));
    EXPECT_EQ(names, (std::vector<std::string>{"p6", "p2", "p5", "p1", "p3"}));
    EXPECT_TRUE((*boards)[1].empty());
    ASSERT_EQ((*boards)[2].size(), 1u);
    EXPECT_EQ((*boards)[2][0].score, 1);
    EXPECT_TRUE(storage->Load(kGame + 1)->boards[0].empty());

    // Everything survives closing and opening again; the special requests record nothing.
    auto special = Scored(8, "p8", {5000, 1});
    special.special = 2;
    ASSERT_TRUE(Record(*storage, std::vector{special}, 20));
    storage.reset();
    auto reopened = Open(*db);
    auto all = reopened->LoadAll();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(all->at(kGame), *snapshot);
}

TEST_P(Backend, GameRoundTripsForAllDifficulties) {
    TestServer server(*db);
    for (int t = 0; t < scores::kGameTypes; ++t) {
        for (int p = 0; p < 7; ++p) {
            Submission s = MakeSubmission(100 * t + p, "P" + std::to_string(t) + std::to_string(p) + "{|} x");
            s.best[t] = BestRun{1000 * (t + 1) + p, p};
            ASSERT_EQ(Get(server.Port(), Target(s)).status, 200);
        }
    }
    auto tables = Tables(server.Port());
    ASSERT_TRUE(tables.ok);
    for (int t = 0; t < scores::kGameTypes; ++t)
        for (int j = 0; j < scores::kPlaces; ++j) {
            EXPECT_EQ(tables.score[t][j], 1000 * (t + 1) + 6 - j);
            EXPECT_EQ(tables.name[t][j], "P" + std::to_string(t) + std::to_string(6 - j) + "(|} x");
        }
}

TEST_P(Backend, ResendsKeepTheBestAndTheNewestName) {
    TestServer server(*db);
    auto send = [&](const std::string& name, long long score) {
        HttpReply r = Get(server.Port(), Target(Scored(1, name, {score, 1})));
        EXPECT_EQ(r.status, 200);
        auto t = ReadReply(r.body);
        return t.name[0][0] + " " + std::to_string(t.score[0][0]);
    };
    EXPECT_EQ(send("Ann", 500), "Ann 500");
    EXPECT_EQ(send("Ann", 500), "Ann 500");  // a plain resend
    EXPECT_EQ(send("Bea", 500), "Bea 500");  // same score, new name
    EXPECT_EQ(send("Ann", 300), "Ann 500");  // worse score, the name still changes
    EXPECT_EQ(send("Ann", 700), "Ann 700");
    EXPECT_EQ(Open(*db)->Best(kGame, 1, MakeSubmission(1).userId)->name, "Ann          ");
}

TEST_P(Backend, ManyClientsAtOnceLoseNothing) {
    TestServer server(*db);
    constexpr int kClients = 16, kRequests = 30, kPlayersPerClient = 6;
    std::mutex mutex;
    std::map<std::pair<int, int>, long long> expected;  // (player, difficulty) -> best score sent
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            std::mt19937 rng(c);
            for (int k = 0; k < kRequests; ++k) {
                int player = c * 100 + k % kPlayersPerClient;
                Submission s = MakeSubmission(player, "c" + std::to_string(c));
                for (int t = 0; t < scores::kGameTypes; ++t) {
                    // Distinct scores everywhere, so the expected boards have no ties.
                    long long score = std::uniform_int_distribution<int>(1, 9000)(rng) * 1000 + c * 32 + k;
                    s.best[t] = BestRun{score, 1};
                }
                if (Get(server.Port(), Target(s)).status != 200) ++failures;
                std::lock_guard lock(mutex);
                for (int t = 0; t < scores::kGameTypes; ++t) {
                    auto& best = expected[{player, t + 1}];
                    best = std::max(best, static_cast<long long>(s.best[t].score));
                }
            }
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(failures, 0);

    auto storage = Open(*db);
    std::vector<long long> tops[scores::kGameTypes];
    for (const auto& [key, score] : expected) {
        auto best = storage->Best(kGame, key.second, MakeSubmission(key.first).userId);
        ASSERT_TRUE(best);
        EXPECT_EQ(best->score, score);
        tops[key.second - 1].push_back(score);
    }
    // And the in-memory boards the server answers with agree.
    auto tables = Tables(server.Port());
    for (int t = 0; t < scores::kGameTypes; ++t) {
        std::sort(tops[t].rbegin(), tops[t].rend());
        for (int j = 0; j < scores::kPlaces; ++j) EXPECT_EQ(tables.score[t][j], tops[t][j]);
    }
}

TEST_P(Backend, KilledServerKeepsEveryAcknowledgedScore) {
    // Thousands of new players from one address: the daily quota is off.
    ServerProcess server(CC_SCORES_EXE, {"--rate", "0", "--new-ids-per-day", "0", "--db", db->Url()});
    ASSERT_NE(server.Port(), 0);
    std::mutex mutex;
    std::vector<Submission> acknowledged;
    std::atomic<bool> down{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&, c] {
            for (int k = 0; k < 5000 && !down; ++k) {
                Submission s = MakeSubmission(c * 10000 + k, "k" + std::to_string(k));
                s.best[k % scores::kGameTypes] = BestRun{k + 1, 1};
                if (Get(server.Port(), Target(s)).status != 200) continue;
                std::lock_guard lock(mutex);
                acknowledged.push_back(s);
            }
        });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex);
            if (acknowledged.size() >= 300) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server.Stop(SIGKILL);  // while the clients keep sending
    down = true;
    for (auto& t : clients) t.join();
    ASSERT_GE(acknowledged.size(), 300u);

    auto storage = Open(*db);
    for (const auto& s : acknowledged)
        for (int t = 0; t < scores::kGameTypes; ++t) {
            if (s.best[t].score == 0) continue;
            auto best = storage->Best(kGame, t + 1, s.userId);
            ASSERT_TRUE(best);
            ASSERT_EQ(best->score, s.best[t].score) << s.userId;
        }
}

// The game's forced send after name entry may overlap an earlier send, so one batch can hold two sends
// of one player: the later one's name must win, however the batch is ordered for writing, and the scores
// end as if the sends were written one after the other (a tie keeps the earlier run).
TEST_P(Backend, LaterSendOfAPlayerWinsWithinABatch) {
    auto storage = Open(*db);
    ASSERT_TRUE(storage);
    constexpr int kPlayers = 400;
    std::vector<int> order;
    for (int p = 0; p < kPlayers; ++p) order.insert(order.end(), {p, p});
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<int> sent(kPlayers, 0);
    std::vector<Submission> batch;
    for (int p : order) {
        bool later = sent[p]++ > 0;
        // Even players tie with a different award count; odd ones improve.
        BestRun run = !later ? BestRun{100 + p, 1} : p % 2 ? BestRun{200 + p, 3} : BestRun{100 + p, 2};
        batch.push_back(Scored(p, later ? "New" : "Old", run));
    }
    ASSERT_TRUE(Record(*storage, batch, 10));
    std::vector<std::string> ids;
    for (int p = 0; p < kPlayers; ++p) ids.push_back(MakeSubmission(p).userId);
    auto names = storage->Names(kGame, ids);
    ASSERT_TRUE(names);
    ASSERT_EQ(names->size(), static_cast<std::size_t>(kPlayers));
    int kept = 0;
    for (const auto& entry : *names) kept += entry.second != "New          ";
    EXPECT_EQ(kept, 0) << "players who kept their older name";
    for (int p = 0; p < kPlayers; ++p) {
        auto best = storage->Best(kGame, 1, ids[p]);
        ASSERT_TRUE(best);
        EXPECT_EQ(best->score, p % 2 ? 200 + p : 100 + p) << p;
        EXPECT_EQ(best->awards, p % 2 ? 3 : 1) << p;
    }
}

TEST_P(Backend, EveryChangeMovesTheVersion) {
    auto storage = Open(*db);
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->Load(kGame)->version, 0);
    scores::Versions first, second;
    ASSERT_TRUE(storage->Record(std::vector{Scored(1, "Ann", {10, 1})}, 1, first));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(storage->Load(kGame)->version, first.at(kGame));
    auto elsewhere = Scored(2, "Bob", {20, 1});
    elsewhere.game = kGame + 1;
    ASSERT_TRUE(storage->Record(std::vector{Scored(1, "Ann", {30, 1}), elsewhere}, 2, second));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_GT(second.at(kGame), first.at(kGame));
    ASSERT_EQ(storage->Change({scores::AdminChange::Action::Hide, kGame, MakeSubmission(1).userId, 1}), 1);
    auto hidden = storage->Load(kGame);
    EXPECT_GT(hidden->version, second.at(kGame));
    EXPECT_TRUE(hidden->boards[0].empty());
}

TEST_P(Backend, HiddenAndDeletedEntriesLeaveTheBoards) {
    using Action = scores::AdminChange::Action;
    auto storage = Open(*db);
    ASSERT_TRUE(storage);
    ASSERT_TRUE(Record(*storage,
                       {Scored(1, "Ann", {500, 1}, {50, 1}), Scored(2, "Bob", {400, 1}, {40, 1}),
                        Scored(3, "Cat", {300, 1}, {30, 1})},
                       10));
    auto id = [](int p) { return MakeSubmission(p).userId; };
    struct Step {
        scores::AdminChange change;
        int touched;
        std::string easy, normal;  // the boards' names afterwards, by first letter
    };
    const Step steps[] = {
        {{Action::Hide, kGame, id(1), 1}, 1, "BC", "ABC"},  // one entry
        {{Action::Show, kGame, id(1), 1}, 1, "ABC", "ABC"},
        {{Action::Hide, kGame, id(2), 0}, 1, "AC", "AC"},  // the player, everywhere
        {{Action::Delete, kGame, id(3), 1}, 1, "A", "AC"},
        {{Action::Delete, kGame, id(3), 0}, 2, "A", "A"},  // the other entry and the player
        {{Action::Hide, kGame, id(9), 0}, 0, "A", "A"},    // nobody
    };
    for (const auto& step : steps) {
        EXPECT_EQ(storage->Change(step.change), step.touched);
        auto snapshot = storage->Load(kGame);
        ASSERT_TRUE(snapshot);
        std::string easy, normal;
        for (const auto& e : snapshot->boards[0]) easy += e.name[0];
        for (const auto& e : snapshot->boards[1]) normal += e.name[0];
        EXPECT_EQ(easy, step.easy);
        EXPECT_EQ(normal, step.normal);
    }
    // A hidden player's better score is kept and stays hidden; the operator's list shows everyone left.
    ASSERT_TRUE(Record(*storage, {Scored(2, "Bob", {900, 1})}, 20));
    EXPECT_EQ(storage->Load(kGame)->boards[0].size(), 1u);
    auto list = storage->List(kGame, 1, 10);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].entry.score, 900);
    EXPECT_TRUE((*list)[0].playerHidden);
    EXPECT_EQ((*list)[1].entry.name[0], 'A');
    EXPECT_FALSE((*list)[1].hidden || (*list)[1].playerHidden);
    EXPECT_TRUE(storage->Names(kGame, std::vector{id(3)})->empty());
}

// Places that hidden players leave go to the next ones down, also after the tables grew far past what
// they held when the board was first read (a statement prepared then keeps its plan).
TEST_P(Backend, HiddenPlayersMakeRoomForTheNextOnes) {
    auto storage = Open(*db);
    ASSERT_TRUE(storage);
    ASSERT_TRUE(storage->Load(kGame));
    std::vector<Submission> many;
    for (int p = 1; p <= 2000; ++p) many.push_back(Scored(p, "p" + std::to_string(p), {p, 1}));
    ASSERT_TRUE(Record(*storage, many, 10));
    for (int p : {2000, 1998})
        ASSERT_EQ(storage->Change({scores::AdminChange::Action::Hide, kGame, MakeSubmission(p).userId, 0}),
                  1);
    auto snapshot = storage->Load(kGame);
    ASSERT_TRUE(snapshot);
    std::vector<std::string> names;
    for (const auto& e : snapshot->boards[0]) names.push_back(e.name.substr(0, 5));
    EXPECT_EQ(names, (std::vector<std::string>{"p1999", "p1997", "p1996", "p1995", "p1994"}));
}

// A send that repeats what the server made durable is answered without a write, on either backend.
TEST_P(Backend, AnEqualResendWritesNothing) {
    TestServer server(*db);
    auto storage = Open(*db);
    auto send = [&](const Submission& s) { EXPECT_EQ(Get(server.Port(), Target(s)).status, 200); };
    send(Scored(1, "Ann", {500, 1}));
    int64_t version = storage->Load(kGame)->version;
    for (int i = 0; i < 5; ++i) send(Scored(1, "Ann", {500, 1}));
    send(Scored(1, "Ann", {400, 1}));  // worse: nothing to write either
    EXPECT_EQ(storage->Load(kGame)->version, version);
    send(Scored(1, "Ann", {600, 1}));
    EXPECT_GT(storage->Load(kGame)->version, version);
}

// While other players' scores keep being written, the server's own writes must not be taken for another
// writer's: that would void what it knows, and every resend would be written again.
TEST_P(Backend, OwnWritesUnderLoadKeepTheResendShortcut) {
    class CountingStorage final : public ForwardingStorage {
    public:
        using ForwardingStorage::ForwardingStorage;
        bool Record(std::span<const Submission> batch, int64_t now, scores::Versions& written) override {
            for (const auto& s : batch) writesOfOne += s.userId == MakeSubmission(1).userId;
            return inner_->Record(batch, now, written);
        }
        std::atomic<int> writesOfOne{0};
    };
    auto opened = Open(*db);
    ASSERT_TRUE(opened);
    auto counting = std::make_unique<CountingStorage>(std::move(opened));
    CountingStorage& storage = *counting;
    TestServer server(std::move(counting));
    ASSERT_EQ(Get(server.Port(), Target(Scored(1, "Ann", {500, 1}))).status, 200);

    std::atomic<bool> done{false};
    std::thread others([&] {
        for (int p = 2; !done; ++p) Get(server.Port(), Target(Scored(p, "Other", {p, 1})));
    });
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1600);  // several polls
    while (std::chrono::steady_clock::now() < end) {
        EXPECT_EQ(Get(server.Port(), Target(Scored(1, "Ann", {500, 1}))).status, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    done = true;
    others.join();
    EXPECT_EQ(storage.writesOfOne, 1);
}

INSTANTIATE_TEST_SUITE_P(Scores, Backend, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// Two instances on one PostgreSQL database, as behind a load balancer: a score sent to one shows up in
// the other's tables.
TEST(SharedDatabase, InstancesSeeEachOthersScores) {
    auto db = MakeScratchDb("postgresql");
    TestServer a(*db), b(*db);
    auto s = Scored(1, "Shared", {4242, 4});
    ASSERT_EQ(Get(a.Port(), Target(s)).status, 200);
    long long seen = 0;
    for (int i = 0; i < 100 && seen != 4242; ++i) {
        seen = Tables(b.Port()).score[0][0];
        if (seen != 4242) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(seen, 4242);
}

// A score write waits while another connection to the file (a run proof's, the admin command's) holds
// the write lock, goes through once the lock is let go, and gives up at the time limit rather than hang;
// what it could not write leaves nothing behind.
TEST(SqliteFile, ScoreWriteWaitsForTheWriteLockWithinItsLimit) {
    auto db = MakeScratchDb("sqlite");
    auto storage = Open(*db);
    ASSERT_TRUE(storage);
    std::string error;
    auto other = scores::OpenSqliteLink(db->Url().substr(std::string("sqlite:").size()), error);
    ASSERT_TRUE(other) << error;
    ASSERT_TRUE(other->Begin());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other->Commit();
    });
    EXPECT_TRUE(Record(*storage, {Scored(1, "Ann", 100)}, 10));
    release.join();
    ASSERT_TRUE(other->Begin());
    EXPECT_FALSE(Record(*storage, {Scored(2, "Bob", 200)}, 10));
    other->Rollback();
    auto snapshot = storage->Load(kGame);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->boards[0].size(), 1u);
    EXPECT_EQ(snapshot->boards[0][0].score, 100);
}
