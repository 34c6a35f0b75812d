// Generated levels are fixed for a seed: after the clearing and each of the four generation steps, the
// whole grid and the rest of the state the steps write (monster records, the joined-pairs table, the
// hero's fields, the monster count and the random generator) hash to the values recorded here. A faster
// step must give the same cells and draw the same random numbers in the same order.
#include <cstdint>
#include <string>
#include <vector>

#include "game/replaygame.h"
#include "lumen/lumen.h"
#include "std/random.h"
#include "tests/game/game_fixture.h"

using okra::grid;

namespace {

// FNV-1a over raw bytes; the grid's hash is that of the file `leveldump SEED DIR` writes for the step.
uint64_t Fnv(const void* data, size_t size, uint64_t hash = 14695981039346656037ull) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

struct StepHashes {
    uint64_t grid, state;
};

StepHashes Hashes(const MyGame* game) {
    uint64_t state = Fnv(okra::obj.begin(), sizeof(float) * okra::obj.Length());
    state = Fnv(okra::plr.begin(), sizeof(float) * okra::plr.Length(), state);
    int tail[] = {game->MaxSpawn, game->Maker, lumen::random::Seed};
    state = Fnv(tail, sizeof tail, state);
    return {Fnv(grid.begin(), sizeof(float) * grid.Length()), state};
}

struct Case {
    int seed, gameType;
    StepHashes steps[5];  // after the clearing, the rooms, the walls, the labels, the doors and spawns
};

// Recorded from the generator as it stood before its steps were made faster.
// clang-format off
const Case kCases[] = {
    {1, 2, {{0xfa8a0ceb6c755de5ull, 0x6546efb9cf91d40cull}, {0xb702072e99757d0dull, 0x3e1b2bf487d8d724ull}, {0x73954d2c90ef0f4eull, 0x4e2d72feaad69a59ull}, {0x7b2dec9b47f0a60bull, 0x28e72e909c11a697ull}, {0xfe47fe06c48e8d1bull, 0xce44f210deeaf4f6ull}}},
    {77, 2, {{0xfa8a0ceb6c755de5ull, 0x66ac3c13cee11356ull}, {0x319b95552af9a988ull, 0x320f5fdee01675a7ull}, {0x3c8c40a0d43c2babull, 0x68b9c5cd82a2eb2eull}, {0x0b833f3d8af3647dull, 0x3f0a99ca1ff793f5ull}, {0x78dbc4889d759c45ull, 0xc6e685a457ea9a81ull}}},
    {4242, 1, {{0xfa8a0ceb6c755de5ull, 0xe62b7444af34902bull}, {0xf51dce57f111c254ull, 0x0797d180b2a5274cull}, {0xa4dcb66f1ec07195ull, 0x41f817c5d90a3769ull}, {0xd02c343dd199882dull, 0x41c801570f44fc92ull}, {0xabc79669af7c2bb1ull, 0x33eada209931a5a4ull}}},
    {900001, 2, {{0xfa8a0ceb6c755de5ull, 0x8510dd605686cf8full}, {0xbd96aedc0c6d0354ull, 0xc79f4c2bbe712f50ull}, {0x6a18be1306846974ull, 0x716760cb3938a259ull}, {0x4061317f3e5effa9ull, 0xa1e4efbb6134532eull}, {0xa9ce6e2ea1935a4dull, 0x4c830ea7e9e9c887ull}}},
    {-5, 1, {{0xfa8a0ceb6c755de5ull, 0xc9f86d30b3358966ull}, {0x64c63d36204a5700ull, 0x8ef83f021ed7b61cull}, {0x430109a3cf917277ull, 0x56d2d8676b556585ull}, {0xe4e61f07d7fecba1ull, 0x5809212533efde6eull}, {0xbf2cb4a20e229e45ull, 0x172eb49a1a2ffc43ull}}},
    {123456789, 2, {{0xfa8a0ceb6c755de5ull, 0x4416f4bdb5acea16ull}, {0x8fd58444b629a6afull, 0x2f562025fbabc7fcull}, {0xfe5187afa4ef7003ull, 0x0a5ddc7ded3249c9ull}, {0x29a099fd0c934ec7ull, 0x941ee8bec38c4b96ull}, {0x0f250e01b21149fbull, 0xccf26b30ebf0bc0dull}}},
};
// clang-format on

class LevelChecksumTest : public GameTest {};

TEST_F(LevelChecksumTest, EveryStepOfEverySeedGivesTheRecordedGridAndState) {
    for (const Case& c : kCases) {
        UseSeed(c.seed);
        okra::OKRA_GameType = c.gameType;
        testing::internal::CaptureStdout();  // the labels step prints the monster count
        void (*const steps[])(MyGame*) = {[](MyGame* g) { g->GetLev(); }, [](MyGame* g) { g->GetLevB(); },
                                          [](MyGame* g) { g->GetLevC(); }, [](MyGame* g) { g->GetLevD(); },
                                          [](MyGame* g) { g->GetLevE(); }};
        StepHashes got[5];
        for (int s = 0; s < 5; ++s) {
            steps[s](game);
            got[s] = Hashes(game);
        }
        testing::internal::GetCapturedStdout();
        for (int s = 0; s < 5; ++s) {
            EXPECT_EQ(got[s].grid, c.steps[s].grid) << "seed " << c.seed << " step " << s << ": grid";
            EXPECT_EQ(got[s].state, c.steps[s].state) << "seed " << c.seed << " step " << s << ": state";
        }
    }
}

// A run started from the menus, as a player starts one: the level's steps run in their updates, between
// the rest of each update (the hero, the distance field, the monsters' refill once the labels give the
// monster count), and every update from the clearing to the doors leaves the recorded grid and state.
struct RunStep {
    int update, maker;
    StepHashes hashes;
};

// clang-format off
const RunStep kHardRun[] = {
    {92, 1, {0xfa8a0ceb6c755de5ull, 0xf24362c790df3797ull}},
    {93, 2, {0x5b74b5a73f82887dull, 0x4289aa05c0d73e54ull}},
    {94, 3, {0xe0cfcea13feafc5dull, 0x025ed415dc29297bull}},
    {95, 4, {0xf010cc8f54ac9b85ull, 0xbf1196122b42e341ull}},
    {96, 5, {0x1637581822c5395aull, 0x2ffec47405c03bacull}},
};
// clang-format on

class LevelInARunTest : public GameTest {
protected:
    ~LevelInARunTest() override { keep = nullptr; }
    replay::Session session;
    static inline Global<Ref<MyGame>> keep;
};

TEST_F(LevelInARunTest, EachUpdateOfTheGenerationGivesTheRecordedGridAndState) {
    UseSeed(31337);
    std::string error;
    ASSERT_TRUE(
        session.Parse("cratecrawl-replay 1\n70 key 13 1 1\n71 key 13 0 0\n80 key 40 1 1\n81 key 40 0 0\n"
                      "90 key 13 1 1\n91 key 13 0 0\n",
                      &error))
        << error;
    lumen::InitGlobals();
    okra::InitGlobals();
    keep = game = new replay::ReplayGame(&session);
    testing::internal::CaptureStdout();
    host.Start();
    std::vector<RunStep> got;
    while (session.Update() < 120 && (got.empty() || got.back().maker != 5)) {
        Updates(1);
        if (game->Maker >= 1) got.push_back({session.Update(), game->Maker, Hashes(game)});
    }
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(got.size(), std::size(kHardRun));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].update, kHardRun[i].update) << i;
        EXPECT_EQ(got[i].maker, kHardRun[i].maker) << i;
        EXPECT_EQ(got[i].hashes.grid, kHardRun[i].hashes.grid) << "update " << got[i].update << ": grid";
        EXPECT_EQ(got[i].hashes.state, kHardRun[i].hashes.state) << "update " << got[i].update << ": state";
    }
}

}  // namespace
