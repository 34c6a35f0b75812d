// A real run verified by the score server, on both backends: the game plays a recorded session against
// a private server, posts its run's proof, and the server's pool verifies it with the real
// cratecrawl-verify; the boards' page shows it with its mark and its proof beside a score sent without
// one; the downloaded proof plays in the game and verifies to the same score. The page is also opened in
// headless Chromium, read back as rendered text and photographed at a phone's and a desktop's width.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "exchange/scorecode.h"
#include "server/protocol.h"
#include "tests/device/audio_support.h"
#include "tests/e2e/program.h"
#include "tests/e2e/screenshot.h"
#include "tests/e2e/web.h"
#include "tests/server/serverprocess.h"
#include "tests/support/xserver.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 10; ++i, std::this_thread::sleep_for(100ms))
        if (done()) return true;
    return done();
}

// A scratch PostgreSQL server for the suite, as the server tests have one.
std::string pgState;
std::string PgUrl() {
    std::ifstream in(pgState + ".url");
    std::string url;
    std::getline(in, url);
    return url;
}

class VerifiedRun : public ::testing::TestWithParam<std::string> {
public:
    static void SetUpTestSuite() {
        pgState = (fs::temp_directory_path() / ("cc-e2e-pg-" + std::to_string(getpid()))).string();
        if (std::system((std::string(CC_PG_SCRATCH) + " start " + pgState + " >/dev/null").c_str()) != 0)
            std::fprintf(stderr, "the scratch PostgreSQL server did not start\n");
    }
    static void TearDownTestSuite() {
        if (std::system((std::string(CC_PG_SCRATCH) + " stop " + pgState).c_str()) != 0)
            std::fprintf(stderr, "the scratch PostgreSQL server did not stop\n");
    }
};

void CheckPageInChromium(const std::string& url, const audiotest::Scratch& scratch,
                         const std::string& proofLink) {
    if (!HaveChromium())
        GTEST_SKIP() << "chromium is not installed (scripts/deps/test.list installs it), so the page was not "
                        "looked at in a browser";
    std::string dom = Chromium("--dump-dom", url, scratch.Path("chromium-dom"));
    EXPECT_NE(dom.find("<td class=\"name\">Obme<a class=\"badge\" " + proofLink), std::string::npos) << dom;
    EXPECT_NE(dom.find("\u2713 verified</a></td><td class=\"n\">6</td>"), std::string::npos) << dom;
    EXPECT_NE(dom.find(">Unproven<"), std::string::npos);
    fs::create_directories(E2E_SHOTS);
    for (int width : {412, 1280}) {
        std::string shot = std::string(E2E_SHOTS) + "/scores-page-" + std::to_string(width) + ".png";
        fs::remove(shot);
        Chromium("--hide-scrollbars --window-size=" + std::to_string(width) + ",900 --screenshot=" + shot,
                 url, scratch.Path("chromium-shot-" + std::to_string(width)));
        Screenshot png = ReadPng(shot);
        ASSERT_EQ(png.w, width) << shot;
        EXPECT_GT(PixelsOf(png, 0x1B1A22), png.w * png.h / 3) << "the page's background";
        EXPECT_GT(PixelsOf(png, 0xF0C04A), 200) << "the title and the board rules in gold";
        EXPECT_GT(PixelsOf(png, 0x6FD08C), 20) << "the verified mark in green";
    }
}

}  // namespace

TEST_P(VerifiedRun, ARealRunIsVerifiedShownWithItsProofAndTheProofReplays) {
    ScopedXServer display(800, 600);
    ASSERT_TRUE(display.Running());
    audiotest::Scratch scratch;
    std::string db = GetParam() == "sqlite" ? "sqlite:" + scratch.Path("scores.db") : PgUrl();
    ASSERT_FALSE(db.empty()) << "the scratch PostgreSQL server did not start";
    scorestest::ServerProcess server(CC_SCORES_EXE, {"--rate", "0", "--db", db, "--verifier", CC_VERIFY_EXE});
    ASSERT_NE(server.Port(), 0);
    const int port = server.Port();
    std::string url = "http://127.0.0.1:" + std::to_string(port);
    std::string admin = std::string(CC_SCORES_EXE) + " admin --db '" + db + "' runs ";

    {
        WindowedProgram game(scratch.dir.string(), CRATECRAWL,
                             {"--server", url, "--replay", GAME_REPLAYS "/normal-run.replay"});
        ASSERT_FALSE(game.window.empty()) << "no window appeared";
        std::string list;
        EXPECT_TRUE(WaitFor(
            [&] {
                list = Output(admin + "list verified 2>&1");
                return list.find(" Obme ") != std::string::npos;
            },
            120))
            << list << Output(admin + "list 2>&1");
        game.Keys({"F4"});
        EXPECT_EQ(game.ExitCode(), 0);
    }
    std::string line = Output(admin + "list verified 2>&1");
    line = line.substr(line.find('\n') + 1);
    const std::string id = line.substr(0, line.find(' '));
    ASSERT_FALSE(id.empty());
    std::string shown = Output(admin + "show " + id + " 2>&1");
    EXPECT_NE(shown.find("recomputed  score 6, awards 2"), std::string::npos) << shown;

    // A score sent without a proof: on the board, without the mark.
    scores::Submission unproven;
    unproven.game = 545;
    unproven.userId = "20240305090000123";
    unproven.name = "Unproven     ";
    unproven.version = 1;
    unproven.best[1] = {5, 1};
    ASSERT_FALSE(HttpGet(port, scores::RequestTarget(unproven, scorecode::kKeyword)).empty());

    const std::string proof = HttpGet(port, "/runs/" + id);
    EXPECT_EQ(proof.rfind("cratecrawl-proof 1\n", 0), 0u);
    EXPECT_NE(proof.find("\nclaim 6 2\n"), std::string::npos);
    EXPECT_EQ(proof, Output(admin + "show " + id + " --proof"));
    const std::string proofLink = "href=\"/runs/" + id + "\"";
    std::string page = HttpGet(port, "/boards/normal");
    EXPECT_NE(page.find("<td class=\"name\">Obme<a class=\"badge\" " + proofLink), std::string::npos) << page;
    EXPECT_NE(
        page.find("&#10003; verified</a></td><td class=\"n\">6</td><td class=\"n hide-narrow\">2</td><td "
                  "class=\"mark hide-narrow\">&#10003; verified</td>"),
        std::string::npos)
        << page;
    EXPECT_NE(page.find("<td class=\"name\">Unproven</td><td class=\"n\">5</td><td class=\"n "
                        "hide-narrow\">1</td><td class=\"hide-narrow\"></td>"),
              std::string::npos);

    // The downloaded proof plays in the game window (the dungeon with its health bar shows, then the menu
    // again) and the verifier recomputes it to the same score.
    {
        audiotest::Scratch replay;
        std::string file = replay.Write("downloaded.proof", proof);
        WindowedProgram game(replay.dir.string(), CRATECRAWL,
                             {"--server", "http://127.0.0.1:9", "--replay", file});
        ASSERT_FALSE(game.window.empty()) << "no window appeared";
        fs::create_directories(E2E_SHOTS);
        const std::string shot = std::string(E2E_SHOTS) + "/verified-run-replay.png";
        EXPECT_TRUE(WaitFor([&] { return PixelsOf(Capture(shot), 0xFF6464) > 100; }, 60))
            << "the proof's run in the dungeon, with its health bar";
        EXPECT_TRUE(WaitFor([&] { return PixelsOf(Capture(shot), 0xFF6464) == 0; }, 60)) << "the run ended";
        // The proof's input holds the controls until its last update (it quits from the pause screen).
        int exitCode = -1;
        for (int tries = 0; tries < 6 && exitCode == -1; ++tries) {
            game.Keys({"F4"});
            exitCode = game.ExitCode(5);
        }
        EXPECT_EQ(exitCode, 0);
        std::string verdict = Output(std::string(CC_VERIFY_EXE) + " " + file + " 2>&1");
        EXPECT_NE(verdict.find(file + " score 6 awards 2 updates "), std::string::npos) << verdict;
        EXPECT_TRUE(verdict.ends_with(" verified\n")) << verdict;
    }

    if (GetParam() == "sqlite") CheckPageInChromium(url + "/", scratch, proofLink);
}

INSTANTIATE_TEST_SUITE_P(Backends, VerifiedRun, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });
