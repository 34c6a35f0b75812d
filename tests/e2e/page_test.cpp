// The boards' page and its error page in headless Chromium, served by the real cratecrawl-scores (which
// gzips them, as the browser takes gzip): what a visitor reads, with the line on awards, the way to watch
// a run and the link to the game, and how both pages look at a phone's and a desktop's width. The
// photographs stay in e2e-shots/ of the build directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "exchange/scorecode.h"
#include "server/protocol.h"
#include "tests/device/audio_support.h"
#include "tests/e2e/screenshot.h"
#include "tests/e2e/web.h"
#include "tests/server/serverprocess.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBackground = 0x1B1A22, kGold = 0xF0C04A;

// A score sent as the game sends it, for the "Easy" board.
void SendScore(int port, const std::string& userId, const std::string& name, int score) {
    scores::Submission s;
    s.game = 545;
    s.userId = userId;
    s.name = name + std::string(13 - name.size(), ' ');
    s.version = 1;
    s.best[0] = {score, 3};
    ASSERT_FALSE(HttpGet(port, scores::RequestTarget(s, scorecode::kKeyword)).empty()) << name;
}

}  // namespace

TEST(Page, ReadsAndLooksRightInABrowserWithItsErrorPage) {
    if (!HaveChromium())
        GTEST_SKIP() << "chromium is not installed (scripts/deps/test.list installs it), so the page was not "
                        "looked at in a browser";
    audiotest::Scratch scratch;
    scorestest::ServerProcess server(
        CC_SCORES_EXE, {"--rate", "0", "--verifiers", "0", "--db", "sqlite:" + scratch.Path("scores.db"),
                        "--game-link", "https://example.org/cratecrawl"});
    ASSERT_NE(server.Port(), 0) << "the server did not start";
    SendScore(server.Port(), "20240305090000123", "Ann", 4321);
    SendScore(server.Port(), "20240305090000456", "Bob", 900);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());

    std::string dom = Chromium("--dump-dom", base + "/", scratch.Path("dom"));
    EXPECT_NE(dom.find("<td class=\"name\">Ann</td><td class=\"n\">4321</td>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("Awards count the times a run scored"), std::string::npos);
    EXPECT_NE(dom.find("<a href=\"#watch\">How to watch a run</a>"), std::string::npos);
    EXPECT_NE(dom.find("<a href=\"https://example.org/cratecrawl\">Get the game</a>"), std::string::npos);
    std::string error = Chromium("--dump-dom", base + "/boards/extreme", scratch.Path("error-dom"));
    EXPECT_NE(error.find("<h2>Not Found</h2><p>no such board (easy, normal or hard).</p>"), std::string::npos)
        << error;

    fs::create_directories(E2E_SHOTS);
    struct Look {
        std::string path, name;
    };
    for (const Look& look : {Look{"/", "scores-page"}, Look{"/boards/extreme", "scores-error-page"}}) {
        for (int width : {412, 1280}) {
            SCOPED_TRACE(look.path + " at " + std::to_string(width));
            std::string shot =
                std::string(E2E_SHOTS) + "/" + look.name + "-" + std::to_string(width) + ".png";
            fs::remove(shot);
            Chromium("--hide-scrollbars --window-size=" + std::to_string(width) + ",900 --screenshot=" + shot,
                     base + look.path, scratch.Path("shot-" + look.name + std::to_string(width)));
            Screenshot png = ReadPng(shot);
            ASSERT_EQ(png.w, width) << shot;
            EXPECT_GT(PixelsOf(png, kBackground), png.w * png.h / 2) << "the page's background";
            EXPECT_GT(PixelsOf(png, kGold), 200) << "the title and the headings' rules in gold";
        }
    }
}
