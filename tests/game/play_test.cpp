// The running game through recorded sessions: each test plays a short script of input (the format
// `cratecrawl --record` writes) through the headless host, sets up the dungeon where the scenario needs
// it, and checks score, awards, health, the bullets and the boards. The fixture's clock seeds fix the
// level, so every run repeats exactly.
#include <GLFW/glfw3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/replaygame.h"
#include "lumen/audio.h"
#include "lumen/data.h"
#include "lumen/lumen.h"
#include "tests/game/game_fixture.h"

using namespace layout;
using namespace okra;

namespace {

// Engine key codes the scripts press.
constexpr int kEnter = 13, kEscape = 27, kRight = 39, kUp = 38, kZ = 90, kX = 88;

// The menus: "Start Game", then "Normal" (the difficulty menu opens on it) or, one further down, "Hard".
const std::string kStartNormal = "70 key 13 1 1\n71 key 13 0 0\n80 key 13 1 1\n81 key 13 0 0\n";
const std::string kStartHard = "70 key 13 1 1\n71 key 13 0 0\n80 key 40 1 1\n81 key 40 0 0\n90 key 13 1 1\n91 key 13 0 0\n";
constexpr int kRunReady = 100;  // by this update the run has started and its level is complete

// A key held from update `from` to update `to` (released then).
std::string Hold(int key, int from, int to) {
    return std::to_string(from) + " key " + std::to_string(key) + " 1 1\n" + std::to_string(from + 1) + " key " +
           std::to_string(key) + " 1 0\n" + std::to_string(to) + " key " + std::to_string(key) + " 0 0\n";
}

class Play : public GameTest {
protected:
    ~Play() override { keep = nullptr; }

    // Plays `script` (without its header line) from the first update on.
    void Script(const std::string& script) {
        std::string error;
        ASSERT_TRUE(session.Parse("cratecrawl-replay 1\n" + script, &error)) << error;
        lumen::InitGlobals();
        okra::InitGlobals();
        keep = game = new replay::ReplayGame(&session);
        host.Start();
    }
    void RunTo(int update) {
        while (session.Update() < update) Updates(1);
    }
    void RunUntil(const std::function<bool()>& done, int limit) {
        for (int n = 0; n < limit && !done(); ++n) Updates(1);
        ASSERT_TRUE(done()) << "not reached within " << limit << " updates";
    }

    // An open floor strip of kind 1 from (x0, y0) to (x1, y1), without monsters or crates on it.
    static void Clear(int x0, int y0, int x1, int y1) {
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                GridAt(x, y, kWall) = 0, GridAt(x, y, kFloor) = 1, GridAt(x, y, kRegion) = 1;
                GridAt(x, y, kCrate) = 0, GridAt(x, y, kContent) = 0;
            }
        }
    }
    // Leaves one monster slot, kind `kind` at (x, y) with `timer` updates to its next decision.
    void OnlyMonster(int kind, int x, int y, int timer) {
        game->MaxSpawn = 0;
        obj.At(kKind) = static_cast<float>(kind), obj.At(kObjX) = static_cast<float>(x), obj.At(kObjY) = static_cast<float>(y);
        obj.At(kObjStepX) = obj.At(kObjStepY) = 0;
        obj.At(kHits) = static_cast<float>(kind), obj.At(kTimer) = static_cast<float>(timer);
        obj.At(kAimX) = obj.At(kAimY) = 0;
    }
    static int ActiveBullets(MyGame* g) {
        int n = 0;
        for (int b = 0; b < kBullets; ++b) n += g->bul.At(b * kBulletSize + kShotState) != 0;
        return n;
    }
    static int Crates() {
        int n = 0;
        for (int x = 1; x <= kLast; ++x) {
            for (int y = 1; y <= kLast; ++y) n += GridAt(x, y, kCrate) != 0;
        }
        return n;
    }

    replay::Session session;
    static inline Global<Ref<MyGame>> keep;
};

TEST_F(Play, TheRunsTuneIsDecodedWhileLoadingAndPlaysFromThereEveryRun) {
    Script(kStartNormal);
    RunTo(kRunReady - 30);  // loading is over, the menu is up
    gxtkAudio* sound = lumen::audio::device;
    ASSERT_NE(sound->music.get(), nullptr) << "decoded by the loading screen";
    EXPECT_EQ(sound->musicPath, lumen::data::FixDataPath(String("545/sfx/knot.ogg")));
    gxtkSample* decoded = sound->music;
    RunTo(kRunReady);
    ASSERT_EQ(OKRA_GameMode, kModePlaying);
    EXPECT_EQ(sound->channels[gxtkAudio::kMusicChannel].sample.get(), decoded) << "the run plays that decoding";
    EXPECT_EQ(OKRA_MusicPlaying, 1);
}

TEST_F(Play, OnHardTheEleventhTouchEndsTheRunAndItIsRecorded) {
    Script(kStartHard);
    RunTo(kRunReady);
    ASSERT_EQ(OKRA_GameMode, kModePlaying);
    ASSERT_EQ(OKRA_GameType, 3);
    ASSERT_EQ(game->Maker, 5);
    // One monster at a time walks into the standing hero from the next cell.
    int touches = 0;
    for (int update = kRunReady; OKRA_EndofGame == 0 && touches < 20; update += 30) {
        Clear(254, 256, 256, 256);
        OnlyMonster(5, 254, 256, 0);
        float health = plr.At(kHealth);
        RunTo(update + 30);
        touches += static_cast<int>(health - plr.At(kHealth));
        EXPECT_EQ(OKRA_EndofGame > 0, plr.At(kHealth) < 0) << "the run ends exactly when health falls below 0";
    }
    EXPECT_EQ(touches, 11);
    EXPECT_EQ(plr.At(kHealth), -1);
    EXPECT_EQ(plr.At(kScore), 0) << "a touch is worth nothing";
    EXPECT_EQ(OKRA_EndReason, 0);
    RunUntil([] { return OKRA_GameMode == kModeMenu; }, 200);
    EXPECT_EQ(OKRA_LastRank, -1) << "0 does not beat an empty board";
    EXPECT_EQ(OKRA_Set.At(kSetGamesFinished), 1);
    EXPECT_EQ(OKRA_LastPlay, 3);
}

TEST_F(Play, ACrateOfEachKindOpensByProximityWithItsReward) {
    Script(kStartNormal + Hold(kRight, kRunReady + 1, kRunReady + 100));
    RunTo(kRunReady);
    ASSERT_EQ(game->Maker, 5);
    OnlyMonster(1, 3, 3, 1000);  // far outside the active band
    Clear(255, 255, 270, 257);
    for (int kind = 1; kind <= 5; ++kind) GridAt(256 + 2 * kind, 256, kCrate) = static_cast<float>(kind);
    plr.At(kHealth) = 5;
    int crates = Crates();
    bool opened[6] = {};
    for (int u = kRunReady + 1; u <= kRunReady + 101; ++u) {
        RunTo(u);
        for (int kind = 1; kind <= 5; ++kind) opened[kind] |= GridAt(256 + 2 * kind, 256, kCrate) < 0;
    }
    EXPECT_GE(plr.At(kHeroX), 266) << "the hero walked over every crate";
    for (int kind = 1; kind <= 5; ++kind) EXPECT_TRUE(opened[kind]) << "kind " << kind;
    EXPECT_EQ(plr.At(kScore), 3 * 50 + 2 * 5);
    EXPECT_EQ(plr.At(kAwards), 3 * 2 + 2);
    EXPECT_EQ(plr.At(kHealth), 7);
    EXPECT_EQ(plr.At(kPower), 50);
    RunTo(kRunReady + 101 + 62);
    EXPECT_EQ(Crates(), crates) << "opened crates are replaced elsewhere after 60 updates";
}

// A kind-9 monster four cells above the hero, frozen in place, under fire from below.
class Shooting : public Play {
protected:
    void Fire(int power) {
        Script(kStartNormal + Hold(kZ, kRunReady + 1, kRunReady + 200));
        RunTo(kRunReady);
        ASSERT_EQ(game->Maker, 5);
        Clear(250, 248, 262, 258);
        OnlyMonster(9, 256, 252, 100000);
        plr.At(kFacing) = 1;
        plr.At(kPower) = static_cast<float>(power);
        RunUntil([] { return obj.At(kKind) != 9; }, 150);
    }
};

TEST_F(Shooting, AKindNineMonsterTakesTenNormalHits) {
    Fire(0);
    EXPECT_EQ(plr.At(kScore), 10 * 1 + 5);
    EXPECT_EQ(plr.At(kAwards), 10 + 1);
    bool floating = false;
    for (int p = 0; p < 250; ++p) floating |= part.At(p * 10) == 10 && part.At(p * 10 + 8) == 5;
    EXPECT_TRUE(floating) << "the kill shows its 5 points as a floating score";
}

TEST_F(Shooting, AKindNineMonsterTakesTwoPowerHits) {
    Fire(3);  // the two shots that leave units after their deduction are power shots
    EXPECT_EQ(plr.At(kScore), 2 * (1 + 2) + 5);
    EXPECT_EQ(plr.At(kAwards), 2 * 2 + 1);
}

TEST_F(Play, ButtonTwoAloneStrafesWithTheFacingLocked) {
    Script(kStartNormal + Hold(kX, kRunReady + 1, kRunReady + 40) + Hold(kRight, kRunReady + 5, kRunReady + 40));
    RunTo(kRunReady);
    OnlyMonster(1, 3, 3, 1000);
    Clear(250, 250, 270, 262);
    RunTo(kRunReady + 41);
    EXPECT_GE(plr.At(kHeroX), 259) << "walked right";
    EXPECT_EQ(plr.At(kFacing), 3) << "still facing down";
    bool down = false;
    for (int b = 0; b < kBullets; ++b) {
        if (game->bul.At(b * kBulletSize + kShotState) != 0) down |= game->bul.At(b * kBulletSize + kShotDir) == 3;
    }
    EXPECT_TRUE(down) << "and firing down";
}

TEST_F(Play, HeldFireShootsEveryFifthUpdateAndNotWithElevenShotsInFlight) {
    Script(kStartNormal + Hold(kZ, kRunReady + 1, kRunReady + 60));
    RunTo(kRunReady);
    OnlyMonster(1, 3, 3, 1000);
    Clear(240, 246, 272, 266);
    for (int b = 0; b < kBullets; ++b) game->bul.At(b * kBulletSize + kShotState) = 0;
    std::vector<int> fired;  // the updates that fired: each one sets the cool-down to 4
    for (int u = kRunReady + 1; u <= kRunReady + 21; ++u) {
        RunTo(u + 1);
        if (plr.At(kCooldown) == 4) fired.push_back(u);
    }
    EXPECT_EQ(fired.front(), kRunReady + 1) << "the first press fires at once";
    EXPECT_GE(ActiveBullets(game), 4);
    ASSERT_GE(fired.size(), 4u);
    for (size_t k = 1; k < fired.size(); ++k) EXPECT_EQ(fired[k] - fired[k - 1], 5);

    // Every record in flight, standing still on the hero: nothing more is fired and the cool-down
    // rests at -2.
    for (int b = 0; b < kBullets; ++b) {
        float* r = &game->bul.At(b * kBulletSize);
        r[kShotState] = 1, r[kShotVX] = r[kShotVY] = 0, r[kShotDir] = 1;
        r[kShotX] = plr.At(kScreenX), r[kShotY] = plr.At(kScreenY);
    }
    std::vector<float> before(game->bul.begin(), game->bul.end());
    RunTo(kRunReady + 40);
    EXPECT_TRUE(std::vector<float>(game->bul.begin(), game->bul.end()) == before);
    EXPECT_EQ(plr.At(kCooldown), -2);
}

TEST_F(Play, QuittingFromThePauseMenuIsRecordedLikeADeath) {
    // Pause, select "quit" above the highlighted "resume", press it.
    Script(kStartNormal + Hold(kEscape, kRunReady + 10, kRunReady + 12) + Hold(kUp, kRunReady + 40, kRunReady + 42) +
           Hold(kZ, kRunReady + 50, kRunReady + 52));
    RunTo(kRunReady);
    OnlyMonster(1, 3, 3, 1000);
    plr.At(kScore) = 123;
    RunTo(kRunReady + 20);
    EXPECT_EQ(OKRA_Paused, 1);
    RunTo(kRunReady + 53);
    EXPECT_EQ(OKRA_Paused, 0);
    EXPECT_GT(OKRA_EndofGame, 0);
    EXPECT_EQ(OKRA_EndReason, 2);
    RunUntil([] { return OKRA_GameMode == kModeMenu; }, 200);
    EXPECT_EQ(OKRA_Score.At(2 * 20), 123) << "first place on the Normal board";
    EXPECT_EQ(OKRA_Score.At(2 * 20 + 5), 123) << "and the newest of the recent runs";
    EXPECT_EQ(OKRA_LastRank, 0);
    EXPECT_EQ(OKRA_Set.At(kSetGamesFinished), 1);
}

TEST_F(Play, ARecordedSessionPlaysBackToTheSameRun) {
    std::string path = dir + "/session.txt";
    std::string error;
    // Recording: the fixture's headless window, scripted keys, a few seconds of walking and firing.
    int total;
    {
        replay::Session recording;
        ASSERT_TRUE(recording.Record(path, &error)) << error;
        lumen::InitGlobals();
        okra::InitGlobals();
        keep = game = new replay::ReplayGame(&recording);
        host.Start();
        Updates(69);
        for (int key : {GLFW_KEY_ENTER, GLFW_KEY_ENTER}) {
            host.PressKey(key), Updates(1), host.ReleaseKey(key), Updates(9);
        }
        host.PressKey(GLFW_KEY_Z), host.PressKey(GLFW_KEY_RIGHT), Updates(120);
        host.ReleaseKey(GLFW_KEY_RIGHT), host.PressKey(GLFW_KEY_DOWN), Updates(120);
        host.ReleaseKey(GLFW_KEY_Z), host.ReleaseKey(GLFW_KEY_DOWN), Updates(60);
        total = recording.Update();
    }
    std::vector<float> plrRecorded(plr.begin(), plr.end()), objRecorded(obj.begin(), obj.end());
    std::vector<float> gridRecorded(grid.begin(), grid.end());
    ASSERT_EQ(OKRA_GameMode, kModePlaying);
    ASSERT_GT(plr.At(kHeroX) + plr.At(kHeroY), 512) << "the hero moved";

    // Another host with another clock: only the recorded seeds and input may decide the run.
    auto other = std::make_unique<NxHeadlessGame>();
    other->clock = host.clock + 1234.5;
    ASSERT_TRUE(session.Play(path, &error)) << error;
    lumen::InitGlobals();
    okra::InitGlobals();
    keep = game = new replay::ReplayGame(&session);
    other->Start();
    while (session.Update() < total) other->RunLoops(1);
    EXPECT_TRUE(std::vector<float>(plr.begin(), plr.end()) == plrRecorded);
    EXPECT_TRUE(std::vector<float>(obj.begin(), obj.end()) == objRecorded);
    EXPECT_TRUE(std::vector<float>(grid.begin(), grid.end()) == gridRecorded);
}

// The recording the end-to-end test plays in the real window: name entry, a "Normal" run to a health
// crate with a monster shot on the way, quitting from the pause menu.
TEST_F(Play, TheEndToEndRecordingScoresSixOnTheNormalBoard) {
    std::string error;
    ASSERT_TRUE(session.Play(GAME_REPLAYS "/normal-run.replay", &error)) << error;
    lumen::InitGlobals();
    okra::InitGlobals();
    keep = game = new replay::ReplayGame(&session);
    host.Start();
    RunUntil([] { return OKRA_Set.At(kSetGamesFinished) == 1; }, 1000);
    EXPECT_EQ(MyName(), String("Obme         "));
    EXPECT_EQ(OKRA_Score.At(40), 6);
    EXPECT_EQ(OKRA_Score.At(50), 2);
    EXPECT_EQ(OKRA_Score.At(45), 6);
    EXPECT_EQ(OKRA_EndReason, 2);
}

TEST(ReplayText, ABrokenRecordingIsRefusedWithItsLine) {
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "line 1: not a recording"},
        {"cratecrawl-replay 2\n", "line 1: not a recording"},
        {"cratecrawl-replay 1\n0 key 13 1 1\nten key 13 0 0\n", "line 3: cannot read \"ten key 13 0 0\""},
        {"cratecrawl-replay 1\n5 jump 1\n", "line 2: cannot read \"5 jump 1\""},
        {"cratecrawl-replay 1\n-1 key 13 1 1\n", "line 2: cannot read"},
        {"cratecrawl-replay 1\n3 seed\n", "line 2: cannot read \"3 seed\""},
        // Every value is checked before it reaches the game: window sides, keys, fingers, axes, numbers.
        {"cratecrawl-replay 1\n0 size 640 -480\n", "line 2: \"0 size 640 -480\": a window side must be 1..16384"},
        {"cratecrawl-replay 1\n0 size 640 0\n", "line 2: \"0 size 640 0\": a window side must be 1..16384"},
        {"cratecrawl-replay 1\n0 size 2147483647 2147483647\n", "line 2: \"0 size 2147483647 2147483647\": a window"},
        {"cratecrawl-replay 1\n0 size 99999999999 480\n", "line 2: cannot read"},
        {"cratecrawl-replay 1\n0 key 512 1 1\n", "line 2: \"0 key 512 1 1\": a key must be 0..511"},
        {"cratecrawl-replay 1\n0 key 13 2 1\n", "line 2: \"0 key 13 2 1\": a key must be"},
        {"cratecrawl-replay 1\n0 touch 32 1 1\n", "line 2: \"0 touch 32 1 1\": a finger must be 0..31"},
        {"cratecrawl-replay 1\n0 joy 0 0 1.5 0 0\n", "line 2: \"0 joy 0 0 1.5 0 0\": a joystick must be"},
        {"cratecrawl-replay 1\n0 mouse nan 3\n", "line 2: cannot read \"0 mouse nan 3\""},
        {"cratecrawl-replay 1\n0 mouse inf 3\n", "line 2: cannot read"},
        {"cratecrawl-replay 1\n0 mouse 1e30 3\n", "line 2: \"0 mouse 1e30 3\": a position must be"},
        {"cratecrawl-replay 1\n0 char 0\n", "line 2: \"0 char 0\": a character must be"},
        {"cratecrawl-replay 1\n99999999 key 13 1 1\n", "line 2: \"99999999 key 13 1 1\": the update must be"},
        {"cratecrawl-replay 1\n0 key 13 1 1 1\n", "line 2: cannot read"},
        {"cratecrawl-replay 1\n0 view 800 600 1\n", "line 2: cannot read"},
        {"cratecrawl-replay 1\n# " + std::string(600, 'x') + "\n", "line 2: longer than 512 bytes"},
    };
    for (const Case& c : cases) {
        replay::Session s;
        std::string error;
        EXPECT_FALSE(s.Parse(c.text, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_FALSE(s.Playing());
    }
}

TEST(ReplayText, ARecordingTooLargeOrNotAFileIsRefusedBeforeItIsRead) {
    std::string dir = testing::TempDir() + "replay-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::string big = dir + "/big.replay", fifo = dir + "/fifo.replay";
    {
        std::ofstream out(big, std::ios::binary);
        out << "cratecrawl-replay 1\n";
        std::string line = "1 key 13 1 1\n";
        for (size_t n = 0; n * line.size() <= replay::kMaxRecordingBytes; ++n) out << line;
    }
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    replay::Session s;
    std::string error;
    EXPECT_FALSE(s.Play(big, &error));
    EXPECT_EQ(error, "the recording " + big + " is larger than 32 MiB");
    EXPECT_FALSE(s.Play(fifo, &error)) << "a FIFO would block the start for good";
    EXPECT_EQ(error, "cannot read the recording " + fifo + " (not a regular file)");
    EXPECT_FALSE(s.Parse("cratecrawl-replay 1\n" + std::string(replay::kMaxRecordingBytes, '#'), &error));
    EXPECT_EQ(error, "the recording is larger than 32 MiB");
    EXPECT_FALSE(s.Playing());
    std::filesystem::remove_all(dir);
}

}  // namespace
