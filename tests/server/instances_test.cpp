// Several server instances on one PostgreSQL database: what one instance learns from the others must
// never take its tables back in time, and must keep it from skipping a write it still owes.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>
#include <tuple>

#include "tests/server/harness.h"

using namespace scorestest;
using scores::BestRun;
using scores::Snapshot;
using scores::Submission;

namespace {

// A real storage whose reports of other writers' changes the test can hold back and let go later, as a
// slow listener would deliver them.
class HeldWatch final : public ForwardingStorage {
public:
    using ForwardingStorage::ForwardingStorage;

    bool Watch(std::function<void(int, const Snapshot&, bool)> changed) override {
        changed_ = changed;
        return inner_->Watch([this](int game, const Snapshot& snapshot, bool voids) {
            std::lock_guard lock(mutex_);
            held_.emplace_back(game, snapshot, voids);
        });
    }
    // Waits until a report of at least `version` is held.
    bool WaitFor(int64_t version) {
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard lock(mutex_);
                for (const auto& h : held_)
                    if (std::get<1>(h).version >= version) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        for (const auto& [game, snapshot, voids] : held_) changed_(game, snapshot, voids);
        held_.clear();
    }

private:
    std::function<void(int, const Snapshot&, bool)> changed_;
    std::mutex mutex_;
    std::deque<std::tuple<int, Snapshot, bool>> held_;
};

}  // namespace

// Another instance writes; this one's listener loads that board but delivers it only after this
// instance has written a better score and loaded its own, newer board. The late snapshot is older and
// must not replace it.
TEST(Instances, AnOlderSnapshotNeverReplacesANewerBoard) {
    auto db = MakeScratchDb("postgresql");
    auto storage = Open(*db);
    ASSERT_TRUE(storage);
    auto held = std::make_unique<HeldWatch>(std::move(storage));
    HeldWatch& watch = *held;
    TestServer server(std::move(held));
    auto other = Open(*db);

    scores::Versions written;
    ASSERT_TRUE(other->Record(std::vector{Scored(2, "Other", 100)}, 1, written));
    ASSERT_TRUE(watch.WaitFor(written.at(kGame)));
    ASSERT_EQ(Get(server.Port(), Target(Scored(1, "Mine", 200))).status, 200);
    ASSERT_EQ(Tables(server.Port()).name[0][0], "Mine");

    watch.Release();
    auto tables = Tables(server.Port());
    EXPECT_EQ(tables.name[0][0], "Mine");
    EXPECT_EQ(tables.score[0][0], 200);
    EXPECT_EQ(tables.name[0][1], "Other");
}

// A resend identical to what this instance wrote is normally answered without a write; once another
// instance has renamed the player, the same resend is the newest word and must be written.
TEST(Instances, AResendIsWrittenAfterAnotherInstanceChangedThePlayer) {
    auto db = MakeScratchDb("postgresql");
    TestServer a(*db), b(*db);
    ASSERT_EQ(Get(a.Port(), Target(Scored(1, "Ann", 500))).status, 200);
    ASSERT_EQ(Get(b.Port(), Target(Scored(1, "Bob", 500))).status, 200);
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
        seen = Tables(a.Port()).name[0][0] == "Bob";
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(seen) << "instance a never heard of b's write";

    HttpReply r = Get(a.Port(), Target(Scored(1, "Ann", 500)));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(ReadReply(r.body).name[0][0], "Ann");
    EXPECT_EQ(Open(*db)->Best(kGame, 1, MakeSubmission(1).userId)->name, "Ann          ");
}
