// The framework's screens in build/okra-screens on a private X server: each screen is opened with its
// number key, driven with xdotool and checked for the pixels that prove it is drawn; leaving the options
// and the name entry saves. One screenshot per screen stays in e2e-shots/ of the build directory.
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
#include "tests/support/xserver.h"

namespace {

using namespace std::chrono_literals;

// The 640 x 480 window is centred on the 800 x 600 screen and shows the 800 x 600 virtual screen.
constexpr float kScale = 0.8f;
constexpr int kLeft = 80, kTop = 60;

// How many pixels of the virtual rectangle (x, y, w, h) satisfy `test`.
int Count(const Screenshot& shot, int x, int y, int w, int h,
          const std::function<bool(int, int, int)>& test) {
    int n = 0;
    for (int sy = kTop + static_cast<int>(y * kScale); sy < kTop + static_cast<int>((y + h) * kScale); ++sy) {
        for (int sx = kLeft + static_cast<int>(x * kScale); sx < kLeft + static_cast<int>((x + w) * kScale);
             ++sx) {
            uint32_t c = shot.At(sx, sy);
            n += test(c >> 16 & 255, c >> 8 & 255, c & 255);
        }
    }
    return n;
}

bool White(int r, int g, int b) { return r == 255 && g == 255 && b == 255; }

Screenshot Shot(const std::string& name) {
    return Capture(std::string(E2E_SHOTS) + "/okra-screens-" + name + ".png");
}

TEST(OkraScreens, EachScreenIsDrawnAndDrivenByKeys) {
    std::filesystem::create_directories(E2E_SHOTS);
    ScopedXServer display(800, 600);
    ASSERT_TRUE(display.Running());
    audiotest::Scratch scratch;
    WindowedProgram program(scratch.dir.string(), OKRA_SCREENS);
    ASSERT_FALSE(program.window.empty()) << "no window appeared";
    std::this_thread::sleep_for(500ms);

    Screenshot menu = Shot("menu");
    ASSERT_EQ(menu.w, 800);
    EXPECT_GT(Count(menu, 64, 100, 200, 200, White), 300) << "the list of screens";

    // Options: the selected Back row is a bright red box; the effects row's value is set by keys.
    program.Keys({"1"});
    std::this_thread::sleep_for(700ms);
    Screenshot options = Shot("options");
    auto red = [](int r, int g, int b) { return r > 180 && g < 100 && b < 100; };
    EXPECT_GT(Count(options, 300, 110, 300, 40, red), 300 * 40 * kScale * kScale / 2) << "the Back row";
    EXPECT_GT(Count(options, 200, 0, 400, 600, White), 500) << "labels and values";
    program.Keys({"Down", "Down", "z", "Escape"});  // the effects row: 7 -> 0, then leave and save
    std::vector<std::string> saved = SavedFields(scratch.Path(".vesperstate"));
    ASSERT_GT(saved.size(), 2u);
    EXPECT_EQ(saved[0], "OKRA_v2.0");
    EXPECT_EQ(saved[2], "0") << "the effect volume";

    // Credits: the first record in white over the backdrop.
    program.Keys({"2"});
    std::this_thread::sleep_for(1s);
    Screenshot credits = Shot("credits");
    EXPECT_GT(Count(credits, 250, 220, 300, 160, White), 400) << "the record";
    EXPECT_GT(Count(credits, 0, 0, 200, 100, White), 100) << "the caption";

    // Name entry: the title, the green cursor box; Up changes the first letter, Return finishes and saves.
    program.Keys({"3"});
    std::this_thread::sleep_for(500ms);
    Screenshot entry = Shot("name");
    EXPECT_GT(Count(entry, 150, 130, 500, 80, White), 400) << "\"Enter Your Name\"";
    auto green = [](int r, int g, int b) { return g > r + 50 && g > b + 30; };
    EXPECT_GT(Count(entry, 194, 278, 26, 24, green), 150) << "the cursor slot";
    program.Keys({"Up", "Return"});
    saved = SavedFields(scratch.Path(".vesperstate"));
    ASSERT_GT(saved.size(), 207u);
    EXPECT_EQ(std::vector<std::string>(saved.begin() + 203, saved.begin() + 207),
              (std::vector<std::string>{"47", "65", "77", "69"}))
        << "\"Oame\"";

    // Pause: an opaque black screen with the green paddle; the back key resumes the play scene.
    program.Keys({"4"});
    std::this_thread::sleep_for(700ms);
    Screenshot pause = Shot("pause");
    auto black = [](int r, int g, int b) { return r + g + b == 0; };
    EXPECT_GT(Count(pause, 0, 0, 200, 100, black), 200 * 100 * kScale * kScale * 0.9) << "the black clear";
    auto paddle = [](int r, int g, int b) { return r == 100 && g == 255 && b == 100; };
    EXPECT_GT(Count(pause, 300, 60, 500, 500, paddle), 100) << "the paddle";
    program.Keys({"Escape"});
    std::this_thread::sleep_for(300ms);
    Screenshot play = Shot("play");
    EXPECT_LT(Count(play, 0, 0, 200, 100, black), 100) << "the floor tiles";
    EXPECT_EQ(Count(play, 300, 60, 500, 500, paddle), 0);

    // Quit from the pause screen: the game-over overlay with the words of a quit run.
    program.Keys({"Escape", "Up", "z"});
    std::this_thread::sleep_for(400ms);
    Screenshot quit = Shot("quit");
    EXPECT_GT(Count(quit, 100, 150, 600, 300, White), 1500) << "\"Quit\" \"Game\"";

    program.Keys({"5"});
    std::this_thread::sleep_for(800ms);
    Screenshot over = Shot("gameover");
    EXPECT_GT(Count(over, 100, 150, 600, 300, White), 1500) << "\"Game\" \"Over\"";
    auto shade = [](int r, int g, int b) { return b < 20 && r > g / 2 && r < 120; };  // the dark halves
    EXPECT_GT(Count(over, 0, 0, 800, 600, shade), 800 * 600 * kScale * kScale / 3) << "the overlay";
    EXPECT_TRUE(program.Running());
    program.Keys({"F4"});
    EXPECT_EQ(program.ExitCode(), 0) << "F4 ends the program at once";
}

}  // namespace
