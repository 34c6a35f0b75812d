// A run played in the real window makes a proof that the verifier recomputes to the same score: the
// recorded session of the run test ("Normal", 6 points, 2 awards, quit from the pause menu) played by
// cratecrawl under a private X server, with a score server address where nothing listens, so that the
// run's proof waits in the data directory; cratecrawl-verify then plays that file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/device/audio_support.h"
#include "tests/e2e/program.h"
#include "tests/support/loopback.h"
#include "tests/support/xserver.h"

namespace {

using namespace std::chrono_literals;

TEST(CratecrawlProof, ARunInTheRealWindowVerifiesToItsScore) {
    ScopedXServer display(800, 600);
    ASSERT_TRUE(display.Running());
    audiotest::Scratch scratch;
    int port = 0, closed = ListenOnLoopback(port);
    close(closed);
    std::string url = "http://127.0.0.1:" + std::to_string(port);
    std::filesystem::path queued = scratch.dir / "unsent-run-1.proof";

    WindowedProgram game(scratch.dir.string(), CRATECRAWL,
                         {"--server", url, "--replay", GAME_REPLAYS "/normal-run.replay"});
    ASSERT_FALSE(game.window.empty()) << "no window appeared";
    for (int i = 0; i < 600 && !std::filesystem::exists(queued); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(std::filesystem::exists(queued)) << "the run's proof waits for the server";
    std::this_thread::sleep_for(500ms);  // written whole
    game.Keys({"F4"});
    EXPECT_EQ(game.ExitCode(), 0);

    std::string command = std::string(CC_VERIFY_EXE) + " " + queued.string() + " 2>/dev/null";
    std::FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[512] = {};
    std::string verdict = std::fgets(line, sizeof line, out) ? line : "";
    int status = pclose(out);
    EXPECT_EQ(verdict.rfind(queued.string() + " score 6 awards 2 updates ", 0), 0u) << verdict;
    EXPECT_EQ(verdict.substr(verdict.size() - std::min<size_t>(verdict.size(), 10)), " verified\n")
        << verdict;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
