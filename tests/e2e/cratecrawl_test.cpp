// The game itself: build/cratecrawl with a private score server, in a working directory of its own,
// driven with xdotool on a private X server. Each screen is checked for the pixels that prove it is
// drawn; the screenshots stay in the build directory (e2e-shots/) for review by eye.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

// The 640 x 480 window centred on the 800 x 600 screen; the virtual screen is 800 x 600 in it.
constexpr int kLeft = 80, kTop = 60, kScale100 = 80;  // window pixels per 100 virtual pixels

struct Area {
    int x, y, w, h;  // virtual pixels
};

// How many pixels of `area` satisfy `test`.
int Count(const Screenshot& shot, Area a, const std::function<bool(int, int, int)>& test) {
    int n = 0;
    if (shot.w == 0) return 0;
    for (int y = kTop + a.y * kScale100 / 100; y < kTop + (a.y + a.h) * kScale100 / 100; ++y) {
        for (int x = kLeft + a.x * kScale100 / 100; x < kLeft + (a.x + a.w) * kScale100 / 100; ++x) {
            uint32_t c = shot.At(x, y);
            n += test(c >> 16 & 255, c >> 8 & 255, c & 255);
        }
    }
    return n;
}
int Pixels(Area a) { return (a.w * kScale100 / 100) * (a.h * kScale100 / 100); }

bool White(int r, int g, int b) { return r == 255 && g == 255 && b == 255; }

std::string Shot(const std::string& name) { return std::string(E2E_SHOTS) + "/cratecrawl-" + name + ".png"; }

// The name row of the title menu, as pixels.
std::vector<uint32_t> NameRow(const Screenshot& shot) {
    std::vector<uint32_t> row;
    for (int y = kTop + 424 * kScale100 / 100; y < kTop + 456 * kScale100 / 100; ++y) {
        for (int x = kLeft + 190 * kScale100 / 100; x < kLeft + 640 * kScale100 / 100; ++x) row.push_back(shot.At(x, y));
    }
    return row;
}

int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

TEST(Cratecrawl, PlaysThroughItsScreensSavesTheNameAndShowsItAgain) {
    std::filesystem::create_directories(E2E_SHOTS);
    ScopedXServer display(800, 600);
    ASSERT_TRUE(display.Running());
    audiotest::Scratch scratch;
    scorestest::ServerProcess server(CC_SCORES_EXE, {"--db", "sqlite:" + scratch.Path("scores.db")});
    ASSERT_NE(server.Port(), 0);
    std::string url = "http://127.0.0.1:" + std::to_string(server.Port());
    std::string dir = scratch.dir.string();

    std::vector<uint32_t> unnamed, named;
    {
        WindowedProgram game(dir, CRATECRAWL, {"--server", url});
        ASSERT_FALSE(game.window.empty()) << "no window appeared";
        Area window{0, 0, 800, 600};
        auto sand = [](int r, int g, int b) { return r == 180 && g == 160 && b == 120; };
        Screenshot loading;
        for (int i = 0; i < 10 && Count(loading, window, sand) == 0; ++i) {
            std::this_thread::sleep_for(50ms);  // until the first frame is presented
            loading = Capture(Shot("loading"));
            ASSERT_EQ(loading.w, 800);
        }
        EXPECT_GT(Count(loading, window, sand), Pixels(window) / 3) << "the loading screen's sand backdrop";

        std::this_thread::sleep_for(2500ms);
        Screenshot menu = Capture(Shot("menu"));
        Area items{200, 370, 300, 180};
        EXPECT_GT(Count(menu, items, White), 400) << "the title menu's items";
        EXPECT_EQ(Count(menu, window, sand), 0) << "loading is over";
        unnamed = NameRow(menu);

        game.Keys({"Down", "Return"});
        Screenshot entry = Capture(Shot("name-entry"));
        Area title{150, 140, 500, 70};
        EXPECT_GT(Count(entry, title, White), 400) << "\"Enter Your Name\"";
        EXPECT_LT(Count(menu, title, White), 50) << "no such text on the menu";
        game.Keys({"Up", "space", "Up", "Return"});  // "Name" becomes "Obme"; Return finishes

        game.Keys({"Up"});  // highlight "Start Game", as a fresh start has it
        std::this_thread::sleep_for(500ms);
        named = NameRow(Capture(Shot("menu-named")));
        EXPECT_GT(Differences(unnamed, named), 200) << "the new name is shown";

        game.Keys({"Return"});
        std::this_thread::sleep_for(1500ms);
        Screenshot boards = Capture(Shot("boards"));
        // The board's own fill colour, as the generated picture holds it.
        Screenshot picture = ReadPng(std::string(CRATECRAWL_DIR) + "/data/common/scoreboard.png");
        ASSERT_EQ(picture.w, 256);
        uint32_t fill = picture.At(128, 240);
        auto board = [&](int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b) == fill; };
        EXPECT_GT(Count(boards, {0, 250, 200, 300}, board), 800) << "the online board on the left";
        EXPECT_GT(Count(boards, {600, 250, 200, 300}, board), 800) << "the local board on the right";

        game.Keys({"Escape", "Down", "Down", "Return"});
        std::this_thread::sleep_for(1s);
        Screenshot options = Capture(Shot("options"));
        Area firstRow{270, 100, 330, 55};
        auto red = [](int r, int g, int b) { return r > 150 && g < 90 && b < 110; };
        EXPECT_GT(Count(options, firstRow, red), Pixels(firstRow) / 2) << "the options screen's selected row";

        game.Keys({"Escape", "Down", "Return"});
        std::this_thread::sleep_for(1s);
        Screenshot credits = Capture(Shot("credits"));
        Area record{250, 220, 300, 160};
        EXPECT_GT(Count(credits, record, White), 300) << "the credits record";
        EXPECT_LT(Count(credits, record, red), 50);

        game.Keys({"F4"});
        EXPECT_EQ(game.ExitCode(), 0);
    }

    std::ifstream in(scratch.Path(".vesperstate"));
    std::string state((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(state.rfind("OKRA_v2.0|", 0), 0u) << "the saved state was written";
    // Header, 201 settings and their check, then the name as font frames: O b m e.
    size_t at = 0;
    for (int field = 0; field < 203; ++field) at = state.find('|', at) + 1;
    EXPECT_EQ(state.substr(at, 12), "47|66|77|69|");

    {
        WindowedProgram again(dir, CRATECRAWL, {"--server", url});
        ASSERT_FALSE(again.window.empty());
        // The backdrop slides in behind the row once loading ends, which a loaded machine delays.
        std::vector<uint32_t> shown;
        auto deadline = std::chrono::steady_clock::now() + 20s;
        do {
            std::this_thread::sleep_for(500ms);
            shown = NameRow(Capture(Shot("second-launch")));
        } while (Differences(shown, named) >= static_cast<int>(named.size()) / 100 &&
                 std::chrono::steady_clock::now() < deadline);
        EXPECT_LT(Differences(shown, named), static_cast<int>(named.size()) / 100) << "the saved name again";
        again.Keys({"F4"});
        EXPECT_EQ(again.ExitCode(), 0);
    }
}

TEST(Cratecrawl, HelpListsTheOptions) {
    ScopedXServer display(800, 600);  // the host starts its window system before reading the options
    ASSERT_TRUE(display.Running());
    std::string out = Output(std::string(CRATECRAWL) + " --help; echo exit=$?");
    EXPECT_NE(out.find("--server URL"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
    out = Output(std::string(CRATECRAWL) + " --bogus 2>&1; echo exit=$?");
    EXPECT_NE(out.find("unknown or incomplete option '--bogus'"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=2"), std::string::npos) << out;
}

}  // namespace
