// The hit feedback only draws: the recorded end-to-end run (a crate opened, a monster shot) ends in
// exactly the state it ended in before the feedback existed, hashed over everything play keeps; and
// each piece of feedback is drawn when its event happens.
#include <cstdint>
#include <string>
#include <vector>

#include "game/replaygame.h"
#include "lumen/lumen.h"
#include "std/random.h"
#include "tests/game/game_fixture.h"

using namespace layout;
using namespace okra;

namespace {

uint64_t Fnv(const void* data, size_t size, uint64_t hash) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

template <class T>
uint64_t FnvArray(const Array<T>& a, uint64_t hash) {
    return Fnv(a.begin(), sizeof(T) * static_cast<size_t>(a.Length()), hash);
}

class Feedback : public GameTest {
protected:
    ~Feedback() override { keep = nullptr; }
    // What play keeps: the world arrays, the bullets, the particles, the boards, the settings, the
    // generator and the flow's counters.
    uint64_t PlayState() const {
        uint64_t h = 14695981039346656037ull;
        h = FnvArray(plr, h);
        h = FnvArray(obj, h);
        h = FnvArray(grid, h);
        h = FnvArray(part, h);
        h = FnvArray(game->bul, h);
        h = FnvArray(OKRA_Score, h);
        h = FnvArray(OKRA_Set, h);
        int tail[] = {lumen::random::Seed, game->MaxSpawn, game->Maker,  OKRA_EndReason,
                      OKRA_GameMode,       OKRA_LastRank,  OKRA_LastPlay};
        return Fnv(tail, sizeof tail, h);
    }
    replay::Session session;
    static inline Global<Ref<MyGame>> keep;
};

TEST_F(Feedback, TheRecordedRunEndsInTheStateItEndedInBeforeTheFeedback) {
    std::string error;
    ASSERT_TRUE(session.Play(GAME_REPLAYS "/normal-run.replay", &error)) << error;
    lumen::InitGlobals();
    okra::InitGlobals();
    keep = game = new replay::ReplayGame(&session);
    host.Start();
    int pointsShown = 0, flashesShown = 0, edgesShown = 0;
    float health = 10;
    int hurtAt = -1;
    for (int n = 0; n < 1000 && OKRA_Set.At(kSetGamesFinished) != 1; ++n) {
        Updates(1);
        if (OKRA_GameMode != kModePlaying) continue;
        std::vector<DrawRecord> list = DrawList();
        if (Spelled(list).find("+5") != std::string::npos) ++pointsShown;
        for (const DrawRecord& r : list) {
            if (r.kind == kKindImage && r.image == 91 && r.frame == 0) ++flashesShown;
            if (r.kind == kKindRect && r.x == 0 && r.y == 0 && r.sizeX == static_cast<float>(jscrw))
                ++edgesShown;
        }
        if (plr.At(kHealth) < health && hurtAt < 0) hurtAt = n;
        health = plr.At(kHealth);
    }
    ASSERT_EQ(OKRA_Set.At(kSetGamesFinished), 1);
    EXPECT_EQ(PlayState(), 18023730687334360910ull) << "measured on the game before the feedback was drawn";
    EXPECT_GT(pointsShown, 30) << "the health crate's \"+5\" rises for its life";
    EXPECT_GT(flashesShown, 0) << "the monster shot on the way flashed white";
    EXPECT_EQ(edgesShown > 0, hurtAt >= 0) << "the red edge shows exactly when health was lost";
}

}  // namespace
