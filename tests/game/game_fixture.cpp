/*
 * Runs the game on the headless host in a scratch working directory, with every global reset and
 * the clock seed pinned, so each test sees a fresh game that repeats exactly. The constructor
 * switches directory, resets the globals and points okra::ClockSeed at a lambda that returns
 * fixedSeed. UseSeed later changes only what that lambda returns. The destructor drains open async
 * events, closes the sound device and puts the real clock back before it leaves and deletes the
 * directory.
 */
#include "tests/game/game_fixture.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "lumen/lumen.h"
#include "okra/okra.h"
#include "plinth/asyncevent.h"
#include "tests/support/sounddevice.h"

namespace {
// File-level so the captureless lambda given to okra::ClockSeed can read it; UseSeed and the
// constructor both write it.
int fixedSeed = 0;
}

void GameTest::UseSeed(int seed) { fixedSeed = seed; }

void GameTest::Generate() {
    game->GetLev();
    game->GetLevB();
    game->GetLevC();
    game->GetLevD();
    game->GetLevE();
}

GameTest::GameTest(NxHeadlessGame::Mode mode) : host(mode) {
    char cwd[PATH_MAX];
    home = getcwd(cwd, sizeof cwd) ? cwd : ".";
    dir = testing::TempDir() + "cratecrawl-XXXXXX";
    EXPECT_NE(mkdtemp(dir.data()), nullptr);
    EXPECT_EQ(chdir(dir.c_str()), 0);
    lumen::InitGlobals();
    okra::InitGlobals();
    fixedSeed = kSeed;
    okra::ClockSeed = [] { return fixedSeed; };
    static Global<Ref<MyGame>> keep;
    keep = game = new MyGame;
}

GameTest::~GameTest() {
    // Requests still open complete now, so that none reaches a later test's game.
    for (int i = 0; i < 500 && plinth::AsyncEventSourceCount() > 0; ++i) {
        plinth::UpdateAsyncEvents();
        usleep(10000);
    }
    CloseSoundDevice();
    okra::ClockSeed = lumen::app::Millisecs;
    EXPECT_EQ(chdir(home.c_str()), 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void GameTest::StartAndLoad() {
    host.Start();
    Updates(61);
}

void GameTest::Tap(int key, int n) {
    host.PressKey(key);
    Updates(n);
    host.ReleaseKey(key);
    Updates(1);
}

void GameTest::Touch(float vx, float vy) {
    ASSERT_GT(okra::OKRA_Scale, 0) << "a render has fitted the virtual screen";
    host.MoveMouse(vx * okra::OKRA_Scale, vy * okra::OKRA_Scale);
    host.PressMouse(0);
    Updates(1);
    host.ReleaseMouse(0);
    Updates(1);
}

std::vector<DrawRecord> GameTest::DrawList() const {
    std::vector<DrawRecord> out;
    for (int n = 0; n < okra::Bufferup; ++n) {
        auto f = [&](int field) { return okra::OKRA_Buffer.At(n * okra::kRecord + field); };
        out.push_back({static_cast<int>(f(okra::kRecKind)), static_cast<int>(f(okra::kRecImage)),
                       static_cast<int>(f(okra::kRecFrame)), f(okra::kRecX), f(okra::kRecY),
                       f(okra::kStyleSizeX), f(okra::kStyleSizeY)});
    }
    return out;
}

std::string GameTest::Spelled(const std::vector<DrawRecord>& records) {
    std::string text;
    for (const DrawRecord& r : records) {
        // Glyph frames are character codes less 32: frame 33 spells 'A' (65).
        if (r.kind == okra::kKindImage && r.image == kFontSlot) text += static_cast<char>(r.frame + 32);
    }
    return text;
}
