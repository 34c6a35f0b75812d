// A whole run in the real window: cratecrawl plays back a recorded session (name entry, a "Normal" run
// that walks to a health crate and shoots a monster on the way, 6 points, then quitting from the pause
// menu) against a private score server. The same recording is checked update for update through the
// headless host in the game's tests; here the real window, renderer and score server must agree with
// it. The screenshots stay in e2e-shots/ for review by eye.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/device/audio_support.h"
#include "tests/e2e/program.h"
#include "tests/e2e/screenshot.h"
#include "tests/server/serverprocess.h"
#include "tests/support/xserver.h"

namespace {

using namespace std::chrono_literals;

std::string Shot(const std::string& name) { return std::string(E2E_SHOTS) + "/run-" + name + ".png"; }

// Pixels of the window (640 x 480, centred on the 800 x 600 screen) with exactly this colour.
int CountColour(const Screenshot& shot, uint32_t rgb) {
    int n = 0;
    for (int y = 60; y < 540 && shot.w == 800; ++y) {
        for (int x = 80; x < 720; ++x) n += shot.At(x, y) == rgb;
    }
    return n;
}

// The saved text's field of score k: the header, 201 settings, their check, 18 identity values and
// their check come first, and a block check follows every 32 scores.
int ScoreField(int k) { return 1 + 201 + 1 + 18 + 1 + k + k / 32; }

bool WaitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 10; ++i, std::this_thread::sleep_for(100ms)) {
        if (done()) return true;
    }
    return done();
}

TEST(CratecrawlRun, ARecordedRunEndsOnTheLocalAndTheOnlineBoard) {
    std::filesystem::create_directories(E2E_SHOTS);
    ScopedXServer display(800, 600);
    ASSERT_TRUE(display.Running());
    audiotest::Scratch scratch;
    std::string db = "sqlite:" + scratch.Path("scores.db");
    scorestest::ServerProcess server(CC_SCORES_EXE, {"--db", db});
    ASSERT_NE(server.Port(), 0);
    std::string url = "http://127.0.0.1:" + std::to_string(server.Port());
    std::string state = scratch.Path(".vesperstate");
    auto field = [&](int index) {
        std::vector<std::string> fields = SavedFields(state);
        return index < static_cast<int>(fields.size()) ? fields[index] : std::string();
    };

    // The player's kept window, full screen, neither changes the replay's window nor is changed by it.
    const std::string kept = "vesper-window 1\nwindow 0 0 700 500\nframe 0 0 0 0\nfullscreen 1\n";
    std::string keptPath = scratch.Write(".vesperwindow", kept);

    WindowedProgram game(scratch.dir.string(), CRATECRAWL, {"--server", url, "--replay", GAME_REPLAYS "/normal-run.replay"});
    ASSERT_FALSE(game.window.empty()) << "no window appeared";
    std::string geometry = Output("xdotool getwindowgeometry " + game.window);
    EXPECT_NE(geometry.find("Position: 80,60 "), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 640x480"), std::string::npos) << geometry;

    // Updates 300 to 600 are the run, five seconds after the window opens on an idle machine: its health
    // bar shows while it lasts.
    EXPECT_TRUE(WaitFor([] { return CountColour(Capture(Shot("dungeon")), 0xFF6464) > 100; }, 30))
        << "the dungeon with the health bar";

    ASSERT_TRUE(WaitFor([&] { return field(1 + 5) == "1"; }, 30)) << "the run was recorded and saved";
    EXPECT_EQ(field(ScoreField(2 * 20)), "6") << "first place on the Normal board";
    EXPECT_EQ(field(ScoreField(2 * 20 + 10)), "2") << "its two awards";
    EXPECT_EQ(field(ScoreField(2 * 20 + 5)), "6") << "the newest of the recent runs";
    std::this_thread::sleep_for(500ms);
    Capture(Shot("menu-after"));

    std::string list;
    EXPECT_TRUE(WaitFor(
        [&] {
            list = Output(std::string(CC_SCORES_EXE) + " admin --db " + db + " list 545 2 2>&1");
            return list.find("Obme") != std::string::npos;
        },
        20))
        << list;
    EXPECT_NE(list.find('6'), std::string::npos) << list;

    game.Keys({"F4"});
    EXPECT_EQ(game.ExitCode(), 0);
    EXPECT_EQ(Output("cat " + keptPath), kept);
}

}  // namespace
