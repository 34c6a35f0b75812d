// The options screen through the headless host: keys, taps and drags scripted as window events, the
// settings, latches and scroll state read back after each update, and the saved text after leaving.
#include <algorithm>

#include "tests/okra/screen_fixture.h"

namespace {

using namespace okra;

constexpr int kKeyC = 67;  // button 3 leaves the screen like back
constexpr int kSelected = 49, kScroll = 48, kScrollSpeed = 46;
constexpr int kSfxRow = 2, kLeftStickRow = 4, kScreenshotRow = 6;

class OptionsScreen : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        SetDefaults();
        LoadInterfaceSounds();
        LockKeys();  // as the menu does when it opens the screen
        OKRA_OptCred = 1;
        screen = [] {
            if (OKRA_OptCred == 1) Options(0);
        };
        host.RunLoops(60);  // the list settles with the Back row in view
    }
    void Tap(int key) {
        Press(key);
        Release(key);
    }
    void SelectRow(int row) {
        while (OKRA_MenuPos.At(kSelected) < row) Tap(glfwkey::Down);
        ASSERT_EQ(OKRA_MenuPos.At(kSelected), row);
    }
    // Vertical centre of row n with the list scrolled as it is now.
    float RowY(int n) const { return 116.0f * n + OKRA_MenuPos.At(kScroll); }
};

TEST_F(OptionsScreen, KeysMoveTheSelectionWithinTheRows) {
    Tap(glfwkey::Up);
    EXPECT_EQ(OKRA_MenuPos.At(kSelected), 0) << "nothing above the Back row";
    int channel = OKRA_LChan;
    Press(glfwkey::Down, 5);
    EXPECT_EQ(OKRA_MenuPos.At(kSelected), 1) << "a held key moves once";
    EXPECT_NE(OKRA_LChan, channel) << "the move sound played";
    Release(glfwkey::Down);
    for (int i = 0; i < 12; ++i) Tap(glfwkey::Down);
    EXPECT_EQ(OKRA_MenuPos.At(kSelected), 7) << "eight rows without the console's overscan row";
    EXPECT_TRUE(Shows("Framerate[F1]"));
    EXPECT_TRUE(Shows("InvertY-LeftStick"));
}

TEST_F(OptionsScreen, TheActionButtonSwapsASliderBetweenItsEnds) {
    SelectRow(kSfxRow);
    ASSERT_EQ(OKRA_Set.At(1), 7);
    Tap(glfwkey::Z);
    EXPECT_EQ(OKRA_Set.At(1), 0);
    Tap(glfwkey::Z);
    EXPECT_EQ(OKRA_Set.At(1), 10);
    Press(glfwkey::Left, 4);
    EXPECT_EQ(OKRA_Set.At(1), 9) << "a held side key steps once";
}

TEST_F(OptionsScreen, TwoStateRowsClampAndShowTheirWords) {
    SelectRow(kLeftStickRow);
    OKRA_Set.At(11) = 0;
    host.RunLoops(1);
    EXPECT_TRUE(Shows("Inverted"));
    Tap(glfwkey::Left);
    EXPECT_EQ(OKRA_Set.At(11), 0) << "clamped at its low end";
    Tap(glfwkey::Right);
    EXPECT_EQ(OKRA_Set.At(11), 1);
    EXPECT_TRUE(Shows("Standard"));
    Tap(glfwkey::Right);
    EXPECT_EQ(OKRA_Set.At(11), 1);

    SelectRow(kScreenshotRow);  // the framework flag follows the row
    Tap(glfwkey::Z);
    EXPECT_EQ(OKRA_Set.At(23), 1);
    EXPECT_EQ(OKRA_ScreenshotMode, 1);
    EXPECT_TRUE(Shows("On"));
}

TEST_F(OptionsScreen, ATapSelectsARowAndDraggingAlongTheDotsSetsTheSlider) {
    const float y = RowY(kSfxRow);
    const float x0 = 800 / 2 - 88 - 6;  // the first dot's box; dots are 22 apart
    ScreenTest::Tap(x0 + 22 * 2, y);
    EXPECT_EQ(OKRA_MenuPos.At(kSelected), kSfxRow);
    EXPECT_EQ(OKRA_Set.At(1), 7) << "the tap that selects the row leaves its value";

    host.MoveMouse(x0 + 22 * 2, y);
    host.PressMouse(0);
    host.RunLoops(1);
    EXPECT_EQ(OKRA_Set.At(1), 2);
    host.MoveMouse(x0 + 22 * 9, y + 10);
    host.RunLoops(1);
    EXPECT_EQ(OKRA_Set.At(1), 9);
    EXPECT_EQ(kdis.At(34), -2);
    EXPECT_EQ(OKRA_MenuPos.At(kScrollSpeed), 0) << "dragging a slider does not drag the list";
    host.ReleaseMouse(0);
    host.RunLoops(1);
    EXPECT_EQ(kdis.At(34), 0);
}

// A drag of the list that moves onto the selected slider's dots sets its value and stops dragging the list.
TEST_F(OptionsScreen, AListDragThatReachesTheDotsSetsTheSlider) {
    SelectRow(kSfxRow);
    const float y = RowY(kSfxRow);
    const float x0 = 800 / 2 - 88 - 6;
    host.MoveMouse(x0 + 22 * 3, y + 58);  // between the rows
    host.PressMouse(0);
    host.RunLoops(1);
    ASSERT_EQ(kdis.At(34), -1) << "dragging the list";
    ASSERT_EQ(RowY(kSfxRow), y);
    host.MoveMouse(x0 + 22 * 3, y);
    host.RunLoops(1);
    EXPECT_EQ(OKRA_Set.At(1), 3);
    EXPECT_EQ(kdis.At(34), -2) << "the list drag is over";
    host.ReleaseMouse(0);
    host.RunLoops(1);
}

TEST_F(OptionsScreen, UpAndDownHeldTogetherMoveUp) {
    SelectRow(3);
    host.PressKey(glfwkey::Down);
    host.PressKey(glfwkey::Up);
    host.RunLoops(1);
    EXPECT_EQ(OKRA_MenuPos.At(kSelected), 2);
    host.ReleaseKey(glfwkey::Down);
    host.ReleaseKey(glfwkey::Up);
    host.RunLoops(1);
    Press(glfwkey::Up);
    Press(glfwkey::Down);  // down joins up, which is still held: nothing new
    EXPECT_EQ(OKRA_MenuPos.At(kSelected), 1);
}

TEST_F(OptionsScreen, TheBackRowActsOnTheSecondTapAndSaves) {
    SelectRow(kSfxRow);
    OKRA_Set.At(1) = 4;
    ScreenTest::Tap(400, RowY(0));
    EXPECT_EQ(OKRA_MenuPos.At(kSelected), 0) << "the first tap only selects";
    EXPECT_EQ(OKRA_OptCred, 1);
    ScreenTest::Tap(400, RowY(0));
    EXPECT_EQ(OKRA_OptCred, 0);
    Array<String> saved = SavedFields();
    ASSERT_GT(saved.Length(), 2);
    EXPECT_EQ(saved.At(0), String("OKRA_v2.0"));
    EXPECT_EQ(saved.At(1 + 1).ToInt(), 4) << "the effect volume";
}

TEST_F(OptionsScreen, BackAndButtonThreeLeaveKeepingTheSelection) {
    struct Case {
        int key;
        const char* name;
    };
    for (Case c : {Case{glfwkey::Escape, "back"}, Case{kKeyC, "button 3"}}) {
        OKRA_OptCred = 1;
        host.RunLoops(1);  // the latches of the last leaving open once nothing is held
        SelectRow(2);
        OKRA_Set.At(0) = c.key == kKeyC ? 3 : 6;
        Tap(c.key);
        EXPECT_EQ(OKRA_OptCred, 0) << c.name;
        EXPECT_EQ(OKRA_MenuPos.At(kSelected), 2) << c.name;
        EXPECT_EQ(SavedFields().At(1).ToInt(), OKRA_Set.At(0)) << c.name << ": the music volume was saved";
    }
}

TEST_F(OptionsScreen, TheFullscreenRowReactsToKeysOnly) {
    ScreenTest::Tap(400, RowY(1));
    ScreenTest::Tap(400, RowY(1));
    EXPECT_EQ(OKRA_Fullscreen, 0);
    SelectRow(1);
    Tap(glfwkey::Z);
    EXPECT_EQ(OKRA_Fullscreen, 1);
}

TEST_F(OptionsScreen, TheScrollArrivesAtItsTargetEvenWhenAnEighthOfTheDistanceIsBelowOne) {
    SelectRow(3);  // a row in the middle: no scrolling to follow it
    int target = OKRA_MenuPos.At(kScroll) + 7;
    OKRA_MenuPos.At(47) = target;
    host.RunLoops(8);
    EXPECT_EQ(OKRA_MenuPos.At(kScroll), target);
}

TEST_F(OptionsScreen, DraggingTheListStopsFollowingTheSelectionAndItsEndStaysBelowTheMiddle) {
    host.MoveMouse(40, 500);  // beside the rows
    host.PressMouse(0);
    host.RunLoops(1);
    for (int i = 0; i < 20; ++i) {
        host.MoveMouse(40, 500 - 10.0f * (i + 1));
        host.RunLoops(1);
    }
    EXPECT_EQ(kdis.At(47), 1) << "a fast drag stops the scrolling to the selected row";
    EXPECT_EQ(kdis.At(34), -1);
    host.ReleaseMouse(0);
    int lowest = 0;
    for (int i = 0; i < 240; ++i) {
        host.RunLoops(1);
        lowest = std::min(lowest, OKRA_MenuPos.At(kScroll));
    }
    EXPECT_LT(lowest, -300) << "the list scrolled up";
    EXPECT_GE(116 * 8 + OKRA_MenuPos.At(kScroll), 600 / 2) << "its end came back to the middle";

    Tap(glfwkey::Down);
    EXPECT_EQ(kdis.At(47), 0) << "a key that moves the selection lets the list follow it again";
    for (int i = 0; i < 6; ++i) Tap(glfwkey::Down);
    host.RunLoops(60);
    float y = RowY(OKRA_MenuPos.At(kSelected));
    EXPECT_GT(y, 63);
    EXPECT_LE(y, 600 - 64) << "the list scrolled the selected row into view";
}

// The stick rows' words against a pad the window system maps as a gamepad (its sticks read down-positive,
// as every standard gamepad's do), both sticks pushed fully up: "Standard", the default, moves up on
// the screen and "Inverted" down.
TEST_F(OptionsScreen, AStickRowSaysHowAStickPushedUpPlays) {
    NxGamepadState pushedUp = {};
    pushedUp.axes[1] = pushedUp.axes[3] = -1;  // left and right stick y
    pushedUp.axes[4] = pushedUp.axes[5] = -1;  // triggers released
    host.PlugJoystick(0, 6, 15);
    host.SetGamepad(0, pushedUp);
    struct Case {
        int value;
        const char* word;
        int flag;  // the left stick's direction flag
        float rightY;
    };
    const Case cases[] = {{1, "Standard", kCtlUp, -1}, {0, "Inverted", kCtlDown, 1}};
    ASSERT_EQ(OKRA_Set.At(kSetInvertLeft), 1) << "the default";
    for (const Case& c : cases) {
        OKRA_Set.At(kSetInvertLeft) = OKRA_Set.At(kSetInvertRight) = c.value;
        host.RunLoops(1);
        EXPECT_TRUE(Shows(c.word)) << Glyphs();
        EXPECT_FALSE(Shows(c.value == 1 ? "Inverted" : "Standard"));
        EXPECT_EQ(PlayKey(c.flag, 0), 1) << c.word;
        EXPECT_EQ(ControlY(0, 1), c.rightY) << c.word;
    }
}

}  // namespace
