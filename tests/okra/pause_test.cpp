// Pause handling and the pause screen through the headless host: the pause key and button, the tune,
// the buttons by keys and pointer, the sliding column, and the toy's hits and best score.
#include "tests/okra/screen_fixture.h"

namespace {

using namespace okra;

constexpr int kChoice = 40, kColumn = 41;
constexpr int kHits = 8, kBest = 9;

class Pause : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        LoadInterfaceSounds();
        host.RunLoops(1);  // out of play: the framework selects "resume"
        OKRA_GameMode = 10;
        OKRA_MusicPlaying = 1;
        screen = [] { InGame(); };
        LockKeys();  // as the menu does when a run starts
    }
    void Tap(int key) {
        Press(key);
        Release(key);
    }
    void PauseByKey() {
        host.RunLoops(1);  // the latch set when the run started opens
        Tap(glfwkey::Escape);
        ASSERT_EQ(OKRA_Paused, 1);
    }
};

TEST_F(Pause, TheBackKeyPausesOnceReleasedAndTogglesTheTune) {
    Press(glfwkey::Escape, 5);
    EXPECT_EQ(OKRA_Paused, 0) << "held since the run started";
    Release(glfwkey::Escape);
    Press(glfwkey::Escape, 3);
    EXPECT_EQ(OKRA_Paused, 1);
    EXPECT_EQ(OKRA_MusicPlaying, 2);
    EXPECT_TRUE(Shows("Paused"));
    Release(glfwkey::Escape);
    Tap(glfwkey::Escape);
    EXPECT_EQ(OKRA_Paused, 0);
    EXPECT_EQ(OKRA_MusicPlaying, 1);
}

TEST_F(Pause, TheCornerButtonPausesAndIsHiddenButTappableInScreenshotMode) {
    for (int screenshot : {0, 1}) {
        OKRA_Paused = 0;
        OKRA_ScreenshotMode = screenshot;
        host.RunLoops(1);
        EXPECT_EQ(Drawn(90, 0), screenshot ? 0 : 1) << screenshot;
        ScreenTest::Tap(60, 60);  // 85 from the corner
        EXPECT_EQ(OKRA_Paused, 1) << screenshot;
    }
    OKRA_Paused = 0;
    ScreenTest::Tap(70, 70);  // 99 from the corner
    EXPECT_EQ(OKRA_Paused, 0);
}

TEST_F(Pause, TheEndOfTheRunForcesPlayOn) {
    PauseByKey();
    EndGame(0);
    host.RunLoops(1);
    EXPECT_EQ(OKRA_Paused, 0);
    Tap(glfwkey::Escape);
    EXPECT_EQ(OKRA_Paused, 0) << "no pausing under the game-over overlay";
}

TEST_F(Pause, TheButtonsQuitResumeOrOpenTheOptions) {
    PauseByKey();
    ASSERT_EQ(OKRA_MenuPos.At(kChoice), 1);
    Tap(glfwkey::Down);
    EXPECT_EQ(OKRA_MenuPos.At(kChoice), 2);
    Tap(glfwkey::Z);
    EXPECT_EQ(OKRA_OptCred, 1) << "options";
    EXPECT_EQ(OKRA_Paused, 1) << "the game stays paused behind the options";
    OKRA_OptCred = 0;

    Tap(glfwkey::Up);
    Tap(glfwkey::Z);
    EXPECT_EQ(OKRA_Paused, 0) << "resume";
    EXPECT_EQ(OKRA_MusicPlaying, 1);
    EXPECT_EQ(OKRA_EndofGame, 0);

    PauseByKey();
    Tap(glfwkey::Up);
    Tap(glfwkey::Up);
    EXPECT_EQ(OKRA_MenuPos.At(kChoice), 0);
    Tap(glfwkey::Z);
    EXPECT_EQ(OKRA_Paused, 0) << "quit";
    EXPECT_EQ(OKRA_EndofGame, 1);
    EXPECT_EQ(OKRA_EndReason, 2);
}

// Play goes on in the update that resumes it: the pause button is back and the screen's state is reset.
TEST_F(Pause, ResumingDrawsThePauseButtonInThatSameUpdate) {
    PauseByKey();
    host.RunLoops(20);
    ASSERT_EQ(OKRA_MenuPos.At(kColumn), 64);
    EXPECT_EQ(Drawn(90, 0), 0) << "paused: no pause button";
    Press(glfwkey::Z);
    ASSERT_EQ(OKRA_Paused, 0);
    EXPECT_EQ(Drawn(90, 0), 1);
    EXPECT_EQ(OKRA_MenuPos.At(kColumn), -64);
}

TEST_F(Pause, TheColumnSlidesInAndAPointerPressOnAButtonActsAtOnce) {
    PauseByKey();
    host.RunLoops(20);
    EXPECT_EQ(OKRA_MenuPos.At(kColumn), 64);
    host.MoveMouse(64, 300);  // resume, at the middle of the column
    host.PressMouse(0);
    host.RunLoops(1);
    EXPECT_EQ(OKRA_Paused, 0);
}

TEST_F(Pause, TheColumnLeavesAfterLongIdling) {
    PauseByKey();  // two frames of the pause screen: idle counts 0 and 1
    host.RunLoops(578);
    EXPECT_EQ(OKRA_MenuPos.At(kColumn), 64) << "idle count 579";
    host.RunLoops(1);
    EXPECT_EQ(OKRA_MenuPos.At(kColumn), 64) << "idle count 580";
    host.RunLoops(40);
    EXPECT_EQ(OKRA_MenuPos.At(kColumn), -64);
    Tap(glfwkey::Down);
    host.RunLoops(1);
    EXPECT_EQ(OKRA_MenuPos.At(kColumn), -64 + 8 * 3) << "input brings it back";
}

TEST_F(Pause, TheBallBouncesOffThePaddleAndTheBestScoreLastsOnePause) {
    PauseByKey();
    // The paddle's middle is straight above the centre (544, 300) at radius 196.
    paused.At(0) = 0;
    paused.At(1) = 544, paused.At(2) = 300 - 196;
    paused.At(3) = paused.At(4) = 0;
    int channel = OKRA_LChan;
    host.RunLoops(1);
    EXPECT_EQ(paused.At(kHits), 1);
    EXPECT_GT(paused.At(4), 0) << "sent back down toward the centre";
    EXPECT_NE(OKRA_LChan, channel) << "the bounce sound";
    EXPECT_NEAR(paused.At(10 + 5), 0, 1e-3) << "the hit's angle";
    host.RunLoops(1);
    EXPECT_EQ(paused.At(kHits), 1) << "the cool-down keeps one touch from counting twice";
    EXPECT_TRUE(Shows("1:0"));

    paused.At(kHits) = 5;
    paused.At(1) = -100;  // out of play: served again
    host.RunLoops(1);
    EXPECT_EQ(paused.At(kBest), 5);
    EXPECT_EQ(paused.At(kHits), 0);
    paused.At(kHits) = 3;
    paused.At(1) = 2000;
    host.RunLoops(1);
    EXPECT_EQ(paused.At(kBest), 5) << "a worse serve keeps the best";

    Tap(glfwkey::Escape);
    EXPECT_EQ(OKRA_Paused, 0);
    EXPECT_EQ(paused.At(kBest), 0) << "cleared when play resumes";
}

}  // namespace
