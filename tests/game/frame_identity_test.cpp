// The renderer's shortcuts change no pixel: frames of a recorded Hard run at 640 x 480 and at full-HD
// size, each drawn twice from the same draw list, with the shortcuts (no blending under opaque quads, a
// clear for a full-window rectangle, quads outside the window left out) and with every primitive drawn
// and blended, read back and compared whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/replaygame.h"
#include "host/headless.h"
#include "lumen/graphics.h"
#include "lumen/lumen.h"
#include "okra/okra.h"

namespace {

// "Hard" from the menus, then walking right and down while firing.
const char* kScript =
    "cratecrawl-replay 1\n70 key 13 1 1\n71 key 13 0 0\n80 key 40 1 1\n81 key 40 0 0\n90 key 13 1 1\n"
    "91 key 13 0 0\n100 key 90 1 1\n101 key 90 1 0\n110 key 39 1 1\n111 key 39 1 0\n170 key 39 0 0\n"
    "171 key 40 1 1\n172 key 40 1 0\n240 key 40 0 0\n";

// Runs in a temporary working directory, where the game keeps its saved state.
class FrameIdentity : public ::testing::Test {
protected:
    FrameIdentity() {
        char cwd[PATH_MAX];
        home = getcwd(cwd, sizeof cwd) ? cwd : ".";
        dir = testing::TempDir() + "cratecrawl-frames-XXXXXX";
        EXPECT_NE(mkdtemp(dir.data()), nullptr);
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~FrameIdentity() override {
        EXPECT_EQ(chdir(home.c_str()), 0);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string home, dir;
};

TEST_F(FrameIdentity, EveryPixelOfARunsFramesIsTheSameWithAndWithoutTheShortcuts) {
    NxHeadlessGame host(NxHeadlessGame::kRendered);
    lumen::InitGlobals();
    okra::InitGlobals();
    int (*clockSeed)() = okra::ClockSeed;
    okra::ClockSeed = [] { return 4242; };
    replay::Session session;
    std::string error;
    ASSERT_TRUE(session.Parse(kScript, &error)) << error;
    static Global<Ref<replay::ReplayGame>> game;
    game = new replay::ReplayGame(&session);
    host.Start();
    while (session.Update() < 120) host.RunLoops(1);
    std::set<std::vector<uint32_t>> seen;
    const struct { int width, height; } sizes[] = {{640, 480}, {1920, 1080}};
    for (const auto& size : sizes) {
        lumen::app::SetDeviceWindow(size.width, size.height, 6);
        gxtkGraphics* device = lumen::graphics::device;
        ASSERT_NE(device, nullptr);
        for (int moment = 0; moment < 4; ++moment) {
            host.RunLoops(30);
            ASSERT_EQ(okra::OKRA_GameMode, okra::kModePlaying) << "the run goes on";
            NxFrame fast = host.Screenshot();
            device->opaqueShortcuts = false;
            NxFrame plain = host.Screenshot();
            device->opaqueShortcuts = true;
            ASSERT_EQ(fast.width, size.width);
            ASSERT_EQ(fast.height, size.height);
            std::set<uint32_t> colours(fast.pixels.begin(), fast.pixels.end());
            EXPECT_GT(colours.size(), 20u) << "the dungeon is drawn";
            size_t differ = 0;
            for (size_t i = 0; i < fast.pixels.size(); ++i) differ += fast.pixels[i] != plain.pixels[i];
            EXPECT_EQ(differ, 0u) << size.width << "x" << size.height << " moment " << moment;
            seen.insert(fast.pixels);
        }
    }
    EXPECT_EQ(seen.size(), 8u) << "the frames show different moments";
    game = nullptr;
    okra::ClockSeed = clockSeed;
}

}  // namespace
