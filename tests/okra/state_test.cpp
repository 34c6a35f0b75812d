// The framework's settings, random helpers, configuration setters and the update step UpdateWorld,
// driven through the headless host.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "std/random.h"
#include "tests/okra/okra_fixture.h"
#include "tests/support/child.h"

using namespace okra;

namespace {

// Window-system key numbers of the function keys.
constexpr int kF1 = 290, kF2 = 291, kF4 = 293, kF11 = 300;

// A bare OkraFixture: only the tests that call Start run the host's update loop.
class State : public OkraFixture {};

// SetSet stores a value only for slots 0..249, returns the stored value, and returns 0 for other
// slots. A value of -3717 leaves slot 3 at 4 and returns it, as the one-argument read does.
TEST_F(State, SetSetStoresOnlyInsideItsRangeAndReadsWithOneArgument) {
    struct Case {
        int slot, value, returned;
    };
    OKRA_Set.At(3) = 4;
    for (Case c : {Case{250, 9, 0}, Case{-1, 9, 0}, Case{3, -3717, 4}, Case{3, 9, 9}, Case{249, 5, 5}}) {
        EXPECT_EQ(SetSet(c.slot, c.value), c.returned) << c.slot << " " << c.value;
    }
    EXPECT_EQ(SetSet(3), 9);
    EXPECT_EQ(OKRA_Set.At(249), 5);
    EXPECT_EQ(OKRA_Set.At(250), 0);
}

// Every slot is first filled with 99, so the test shows that only the six listed slots change. On
// a console, both inverts are 0 and overscan is 5; elsewhere the inverts are 1 and overscan is 0.
TEST_F(State, SetDefaultsWritesItsSixSlotsOnlyWithTheConsoleVariants) {
    for (int console : {0, 1}) {
        for (int s = 0; s < kSetLength; ++s) OKRA_Set.At(s) = 99;
        isOuya = console;
        SetDefaults();
        EXPECT_EQ(OKRA_Set.At(kSetMusic), 7);
        EXPECT_EQ(OKRA_Set.At(kSetSfx), 7);
        EXPECT_EQ(OKRA_Set.At(kSetInvertLeft), console ? 0 : 1);
        EXPECT_EQ(OKRA_Set.At(kSetInvertRight), console ? 0 : 1);
        EXPECT_EQ(OKRA_Set.At(kSetOverscan), console ? 5 : 0);
        EXPECT_EQ(OKRA_Set.At(kSetDebug), 0);
        for (int kept : {2, kSetGamesFinished, kSetGameStamp, kSetScreenshot, kSetLoaded, 255}) {
            EXPECT_EQ(OKRA_Set.At(kept), 99) << kept;
        }
    }
}

// Six thousand draws per range must hit every integer, both ends included: six faces, and all 11
// values of -5..5.
TEST_F(State, RandReachesBothEndsOfIntegerRanges) {
    SeedRnd(42);
    std::set<int> dice, wide;
    for (int i = 0; i < 6000; ++i) dice.insert(Rand(1, 6));
    for (int i = 0; i < 6000; ++i) wide.insert(Rand(-5, 5));
    EXPECT_EQ(dice, (std::set<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(*wide.begin(), -5);
    EXPECT_EQ(*wide.rbegin(), 5);
    EXPECT_EQ(wide.size(), 11u);
}

// The value after SeedRnd(77) matches the 22nd raw draw from seed 77 (the first draw, 20 more,
// then one), so SeedRnd uses up 21 draws after seeding.
TEST_F(State, SeedRndStartsTwentyTwoDrawsIntoTheSeededSequence) {
    SeedRnd(77);
    EXPECT_EQ(OKRA_Seed, 77);
    float afterSeed = lumen::random::Rnd();

    lumen::random::Seed = 77;
    float first = lumen::random::Rnd();
    for (int i = 0; i < 20; ++i) lumen::random::Rnd();
    EXPECT_NE(afterSeed, first);
    EXPECT_EQ(afterSeed, lumen::random::Rnd());
}

// The sentinel seeds from Millisecs. After Start and the 12.345-second advance, the clock reads
// above 13000.
TEST_F(State, SeedRndWithTheClockSentinelSeedsFromMillisecs) {
    Start();
    host.Advance(12.345);
    SeedRnd(kSeedFromClock);
    EXPECT_EQ(OKRA_Seed, lumen::app::Millisecs());
    EXPECT_GT(OKRA_Seed, 13000);
}

// SetOUYA(1) also turns on the quit button and turns off mouse steering. The single setters called
// afterwards override each of these again.
TEST_F(State, ConsoleSetterAlsoOffersQuitAndStopsMouseSteering) {
    SetOUYA(0);
    EXPECT_EQ(HasQuit, 0);
    EXPECT_EQ(OKRA_AllowMouseControl, 1);
    SetOUYA(1);
    EXPECT_EQ(isOuya, 1);
    EXPECT_EQ(HasQuit, 1);
    EXPECT_EQ(OKRA_AllowMouseControl, 0);
    AllowMouseAnalogue(1);
    ShowQuitButton(0);
    MixControls(0);
    EXPECT_EQ(OKRA_AllowMouseControl, 1);
    EXPECT_EQ(HasQuit, 0);
    EXPECT_EQ(OKRA_MixControls, 0);
}

// F1 flips the debug overlay and F2 flips screenshot mode, and each mirrors its value into its
// settings slot. A flip needs a fresh press, so F2, held throughout, stays at 1.
TEST_F(State, FunctionKeysFlipTheOverlayAndScreenshotModesIntoTheirSlots) {
    Start();
    host.PressKey(kF1);
    host.PressKey(kF2);
    host.RunLoops(1);
    EXPECT_EQ(OKRA_DebugMode, 1);
    EXPECT_EQ(OKRA_Set.At(kSetDebug), 1);
    EXPECT_EQ(OKRA_ScreenshotMode, 1);
    EXPECT_EQ(OKRA_Set.At(kSetScreenshot), 1);
    host.ReleaseKey(kF1);
    host.PressKey(kF1);
    host.RunLoops(1);
    EXPECT_EQ(OKRA_DebugMode, 0);
    EXPECT_EQ(OKRA_Set.At(kSetDebug), 0);
    EXPECT_EQ(OKRA_ScreenshotMode, 1);
}

// Leaving full screen gives back the window the player had, at its place, and that is the window kept.
TEST_F(State, F11SwitchesBetweenDesktopFullScreenAndTheWindowThePlayerHad) {
    // Two rounds show that the restored window, not the desktop size, is the one kept each time.
    Start();
    host.Resize(900, 700);  // the first window, 640 by 480 centred at (640, 300), made larger
    host.RunLoops(1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        host.PressKey(kF11);
        host.RunLoops(2);
        EXPECT_EQ(OKRA_Fullscreen, 1);
        ASSERT_FALSE(host.windows.empty());
        EXPECT_EQ(host.windows.back().width, NxHeadlessGame::kDesktop.width);
        EXPECT_EQ(host.windows.back().height, NxHeadlessGame::kDesktop.height);
        host.ReleaseKey(kF11);
        host.PressKey(kF11);
        host.RunLoops(2);
        host.ReleaseKey(kF11);
        EXPECT_EQ(OKRA_Fullscreen, 0);
        const NxHeadlessGame::Window& w = host.windows.back();
        EXPECT_EQ(std::vector<int>({w.x, w.y, w.width, w.height}), std::vector<int>({640, 300, 900, 700}));
        EXPECT_EQ(host.keptWindow.window, (NxRect{640, 300, 900, 700}));
    }
}

// In a process of its own, started afresh: a forked copy of a test process whose earlier tests left
// sound threads behind can hang in the sound library's exit handler, which a quiet exit runs.
TEST_F(State, F4EndsTheProgramQuietlyWithExitCodeZero) {
    // In the re-executed copy: if F4 did not end the program, it prints and exits with 3, which
    // the parent would see.
    if (std::getenv("OKRA_F4_CHILD")) {
        Start();
        host.PressKey(kF4);
        host.RunLoops(2);
        std::printf("still running\n");
        std::exit(3);
    }
    // Runs this test alone in a new image of the test binary, marked by the variable; 127 reports
    // a failed execl.
    ChildResult r = RunChild([] {
        setenv("OKRA_F4_CHILD", "1", 1);
        execl("/proc/self/exe", "okra-tests", "--gtest_brief=1",
              "--gtest_filter=State.F4EndsTheProgramQuietlyWithExitCodeZero", static_cast<char*>(nullptr));
        std::_Exit(127);
    });
    EXPECT_EQ(r.exitCode, 0);
    // Only the test runner's own banner: the program printed nothing.
    std::string out = r.out;
    // Drops the runner's first line when it starts with "Running main()", so any other output
    // makes the check fail.
    if (out.rfind("Running main()", 0) == 0) out.erase(0, out.find('\n') + 1);
    EXPECT_EQ(out, "");
}

// In mode 0 the update clears the pause and sets menu column 40 to 1. In mode 10 both are left
// alone.
TEST_F(State, OutsidePlayTheUpdateUnpausesAndResetsThePauseColumn) {
    Start();
    for (int mode : {0, 10}) {
        OKRA_GameMode = mode;
        OKRA_Paused = 1;
        OKRA_MenuPos.At(40) = 0;
        host.RunLoops(1);
        EXPECT_EQ(OKRA_Paused, mode == 10 ? 1 : 0) << mode;
        EXPECT_EQ(OKRA_MenuPos.At(40), mode == 10 ? 0 : 1) << mode;
    }
}

// SetSet stores 14 and -3 unchecked, and the update clamps both to 0..10. The music channel (32)
// gets setting × 0.0999, so 5 gives 0.4995.
TEST_F(State, UpdateClampsBothVolumesAndSetsTheMusicGain) {
    Start();
    SetSet(0, 14);
    SetSet(1, -3);
    host.RunLoops(1);
    EXPECT_EQ(OKRA_Set.At(0), 10);
    EXPECT_EQ(OKRA_Set.At(1), 0);
    SetSet(0, 5);
    host.RunLoops(1);
    ALuint music = lumen::audio::device->channels[32].alSource;
    ASSERT_NE(music, 0u);
    float gain = 0;
    alGetSourcef(music, AL_GAIN, &gain);
    EXPECT_NEAR(gain, 5 * 0.0999f, 1e-6);
}

// Each update moves the clear colour a sixteenth of the way to its target, which is clamped to
// 0..255 on entry. Red goes 255 → 239.06, and after 16 updates it is 255 × (15/16)^16 ≈ 90.2. Blue
// already sits at its target and stays.
TEST_F(State, ClearColourFadesTowardItsTargetBySixteenths) {
    Start();
    for (int c = 0; c < 3; ++c) OKRA_DrawStyle.At(kStyleClsRed + c) = 255;
    SetCLSCol(0, 128, 300, 1);
    host.RunLoops(1);
    EXPECT_FLOAT_EQ(OKRA_DrawStyle.At(kStyleClsRed), 255 - 255 / 16.0f);
    EXPECT_FLOAT_EQ(OKRA_DrawStyle.At(kStyleClsGreen), 255 - 127 / 16.0f);
    EXPECT_FLOAT_EQ(OKRA_DrawStyle.At(kStyleClsBlue), 255);
    host.RunLoops(15);
    EXPECT_NEAR(OKRA_DrawStyle.At(kStyleClsRed), 255 * std::pow(15 / 16.0, 16), 0.01);
    host.RunLoops(200);
    EXPECT_LT(OKRA_DrawStyle.At(kStyleClsRed), 0.5f);
    EXPECT_NEAR(OKRA_DrawStyle.At(kStyleClsGreen), 128, 0.5f);
}

// 150 loops make 2.5 scripted seconds. The reported counts are those of the last whole second,
// about 60, while the running count and its start time belong to the second now under way.
TEST_F(State, CountersReportUpdatesAndRendersOfTheLastWholeSecond) {
    Start();
    host.RunLoops(150);  // 60 loops a second on the scripted clock
    EXPECT_NEAR(OKRA_Data.At(kDataUpdates), 60, 1);
    EXPECT_NEAR(OKRA_Data.At(kDataRenders), 60, 1);
    EXPECT_LT(OKRA_Data.At(kDataUpdateCount), 60);
    EXPECT_LE(std::abs(lumen::app::Millisecs() - OKRA_Data.At(kDataUpdateStart)), 1000);
}

}  // namespace
