// Controls through the headless host: keys, joysticks and the mouse scripted as window events, read back
// through DoControls and the queries after each update.
#include <vector>

#include "tests/okra/framework_host.h"  // glfwkey
#include "tests/okra/okra_fixture.h"

namespace {

using namespace okra;

// Updates in the game's order (UpdateWorld samples the pointer and runs DoControls) on an 800 x 600
// window, where a virtual pixel is a window pixel.
class Controls : public OkraFixture {
protected:
    void SetUp() override {
        OkraFixture::SetUp();
        app->draw = [this] {
            if (each) each();
        };
        host.PlugJoystick(0, 5, 14);  // present from the start, at rest
        Start();
        ResizeTo(800, 600);
    }
    // Runs n updates and returns what `read` saw after each.
    std::vector<float> Updates(int n, const std::function<float()>& read) {
        std::vector<float> seen;
        each = [&] { seen.push_back(read()); };
        host.RunLoops(n);
        each = nullptr;
        return seen;
    }
    std::function<void()> each;
};

// Compares float sequences with a tolerance for the sums of 0.4 and 0.25 steps.
void ExpectSequence(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << "update " << i;
}

TEST_F(Controls, HeldKeysRampTheAxisAndReleaseEasesItBack) {
    auto x = [] { return OKRA_Control.At(kCtlAnalogX); };
    host.PressKey(glfwkey::Right);
    ExpectSequence(Updates(3, x), {0.4f, 0.8f, 1.0f});
    EXPECT_EQ(OKRA_Control.At(kCtlRight), 1);
    EXPECT_EQ(ControlX(-1, 0), 1) << "the keyboard is mixed into player 0";
    host.ReleaseKey(glfwkey::Right);
    ExpectSequence(Updates(5, x), {0.75f, 0.5f, 0.25f, 0, 0});
    EXPECT_EQ(OKRA_Control.At(kCtlRight), 0);

    host.PressKey(glfwkey::Up);
    ExpectSequence(Updates(1, [] { return ControlY(0, 0); }), {-0.4f});
    EXPECT_EQ(PlayKey(kCtlUp, 0), 1);
}

TEST_F(Controls, LeftAndRightTogetherCancelButBothFlagsAreSet) {
    host.PressKey(glfwkey::Left);
    host.PressKey(glfwkey::D);
    ExpectSequence(Updates(3, [] { return OKRA_Control.At(kCtlAnalogX); }), {0, 0, 0});
    EXPECT_EQ(PlayKey(kCtlLeft, -3), 1);
    EXPECT_EQ(PlayKey(kCtlRight, -3), 1);
}

// Joystick 0 is a pad of the first layout: window axes 0, 1 are the left stick (y negated into the input
// module), 4 and 3 the right stick.
TEST_F(Controls, StickDeadZoneAndThresholdsCompareInSinglePrecision) {
    OKRA_Set.At(kSetInvertLeft) = 0;
    struct Case {
        float x, y;
        float analogX, analogY;
        int right, down;
    };
    // The module's y is the window's y negated; without inversion down on screen is a negative y.
    const Case cases[] = {
        {0.2f, 0.25f, 0, 0, 0, 0},  // inside the dead zone on both axes
        {0.3f, 0, 0.3f, 0, 0, 0},   // passes the dead zone, but the flag needs more than 0.3
        {0.5f, 0, 0.5f, 0, 1, 0},
        {0, 0.8f, 0, 0.8f, 0, 0},            // window y 0.8 reads as -0.8: up, not down
        {0.1f, -0.31f, 0.1f, -0.31f, 0, 1},  // one axis beyond the zone keeps the other's small value
    };
    for (const Case& c : cases) {
        host.SetAxis(0, 0, c.x);
        host.SetAxis(0, 1, c.y);
        host.RunLoops(1);
        SCOPED_TRACE(testing::Message() << "stick " << c.x << ", " << c.y);
        EXPECT_EQ(OKRA_Control.At(kCtlBlock + kCtlAnalogX), c.analogX);
        EXPECT_EQ(OKRA_Control.At(kCtlBlock + kCtlAnalogY), -c.analogY);
        EXPECT_EQ(OKRA_Control.At(kCtlBlock + kCtlRight), c.right);
        EXPECT_EQ(OKRA_Control.At(kCtlBlock + kCtlDown), c.down);
        host.SetAxis(0, 0, 0);
        host.SetAxis(0, 1, 0);
        host.RunLoops(4);  // the axis eases back to rest
    }
}

TEST_F(Controls, InversionSettingsFlipTheVerticalAxesOfEachStick) {
    host.SetAxis(0, 1, 0.6f);  // left stick, window y
    host.SetAxis(0, 3, 0.7f);  // right stick, window y
    for (int invert : {0, 1}) {
        OKRA_Set.At(kSetInvertLeft) = invert;
        OKRA_Set.At(kSetInvertRight) = invert;
        host.RunLoops(1);
        float sign = invert ? 1.0f : -1.0f;
        EXPECT_EQ(ControlY(0, 0), sign * 0.6f) << "invert " << invert;
        EXPECT_EQ(ControlY(0, 1), sign * 0.7f) << "invert " << invert;
        EXPECT_EQ(PlayKey(invert ? kCtlDown : kCtlUp, 0), 1);
    }
    host.SetAxis(0, 3, 0.2f);
    host.RunLoops(1);
    EXPECT_EQ(ControlY(0, 1), 0) << "the right stick reads 0 inside its threshold";
}

TEST_F(Controls, MixingMergesTheKeyboardIntoPlayerZero) {
    host.PressKey(glfwkey::Z);
    host.RunLoops(1);
    EXPECT_EQ(PlayKey(kCtlButton1, 0), 1);
    EXPECT_EQ(PlayKey(kCtlButton1, -1), 1);
    EXPECT_EQ(PlayKey(kCtlButton1, -2), 2) << "keyboard block plus the merged player block";

    OKRA_MixControls = 0;
    host.RunLoops(1);
    EXPECT_EQ(PlayKey(kCtlButton1, 0), 0);
    EXPECT_EQ(PlayKey(kCtlButton1, -1), 1) << "player -1 is the keyboard block itself";
    EXPECT_EQ(PlayKey(kCtlButton1, -3), 1);

    host.PressKey(glfwkey::Escape);
    host.RunLoops(1);
    EXPECT_EQ(PlayKey(99, -2), 1) << "99 reads the back control";
}

TEST_F(Controls, PlayerNumbersOutsideTheControlArrayReadZero) {
    host.PressKey(glfwkey::Z);
    host.PressKey(glfwkey::Right);
    host.RunLoops(3);
    for (int player : {4, 5, -4, 6, 1000}) {
        EXPECT_EQ(PlayKey(kCtlButton1, player), 0) << player;
        EXPECT_EQ(ControlX(player, 0), 0) << player;
        EXPECT_EQ(ControlY(player, 1), 0) << player;
    }
    EXPECT_EQ(PlayKey(kCtlButton1, 3), 0) << "joystick 3 exists and holds nothing";
    EXPECT_EQ(ControlX(0, 0), 1.0f);
}

TEST_F(Controls, ASuppressedJoystickWakesOnlyOnceAllOfItIsAtRest) {
    Joy_Disable.At(0) = 1;
    host.SetButton(0, 0, true);  // pad button 1
    host.RunLoops(2);
    EXPECT_EQ(PlayKey(kCtlButton1, 0), 0);
    EXPECT_EQ(Joy_Disable.At(0), 1);
    host.SetButton(0, 0, false);
    host.RunLoops(1);
    EXPECT_EQ(Joy_Disable.At(0), 0);
    host.SetButton(0, 0, true);
    host.RunLoops(1);
    EXPECT_EQ(PlayKey(kCtlButton1, 0), 1);
}

TEST_F(Controls, TheDragPadSteersFromThePressPointAndDragsItsCentre) {
    EXPECT_EQ(mPadcx, -100) << "updates with the pointer up mark the pad as not dragging";
    host.MoveMouse(400, 300);
    host.PressMouse(0);
    host.RunLoops(1);
    EXPECT_EQ(mdAll, 1);
    EXPECT_EQ(mPadcx, 400);
    EXPECT_EQ(mPadx, 0);
    host.MoveMouse(500, 300);
    host.RunLoops(1);
    EXPECT_EQ(mPadx, 1);
    EXPECT_EQ(mPadcx, 408);
    EXPECT_EQ(msx, 100);
    EXPECT_EQ(ControlX(-1, 0), 1) << "the pad answers while the pointer is down";
    host.MoveMouse(368, 332);
    host.RunLoops(1);
    EXPECT_EQ(mPadx, -40.0f / 64);
    EXPECT_EQ(mPady, 0.5f);
    EXPECT_EQ(mPadcx, 408);

    mdis.At(0) = 1;
    host.ReleaseMouse(0);
    host.RunLoops(1);
    EXPECT_EQ(mdAll, 0);
    EXPECT_EQ(mPadcx, -100);
    EXPECT_EQ(mwx, -100);
    EXPECT_EQ(mdis.At(0), 0) << "the pointer latch opens on release";
    EXPECT_EQ(mPadx, -40.0f / 64) << "the deflection keeps its last value";
    EXPECT_EQ(ControlX(-1, 0), 0) << "with the pointer up the control block answers";
}

TEST_F(Controls, NoPadWhenMouseSteeringIsOff) {
    OKRA_AllowMouseControl = 0;
    host.MoveMouse(100, 100);
    host.PressMouse(0);
    host.RunLoops(1);
    host.MoveMouse(300, 100);
    host.RunLoops(1);
    EXPECT_EQ(mPadx, 0);
    EXPECT_EQ(mPadcx, 100);
}

TEST_F(Controls, PointerPositionsAreVirtualPixels) {
    ResizeTo(1600, 1200);  // two window pixels to a virtual one
    host.MoveMouse(400, 300);
    host.PressMouse(0);
    host.RunLoops(1);
    EXPECT_EQ(mx, 200);
    EXPECT_EQ(my, 150);
    EXPECT_EQ(OKRA_Touch.At(1), 200) << "finger 0 is the mouse";
    OKRA_Scale = 0;  // as before the first render, or after one on a 0 x 0 window
    SamplePointer();
    EXPECT_EQ(mx, 400) << "without a scale, positions are taken as they are";
}

TEST_F(Controls, RegionTestsIncludeTheirEdges) {
    host.MoveMouse(30, 30);
    host.PressMouse(0);
    host.RunLoops(1);
    EXPECT_EQ(MouseIn(10, 10, 20, 20), 1);
    EXPECT_EQ(MouseIn_Centered(20, 20, 20, 20), 1);
    EXPECT_EQ(MouseIn_Radius(27, 26, 5), 1) << "3, 4 away: distance 5";
    EXPECT_EQ(MouseIn_Radius(27, 26, 4.99f), 0);
    host.MoveMouse(30.5f, 30);
    host.RunLoops(1);
    EXPECT_EQ(MouseIn(10, 10, 20, 20), 0);
    host.ReleaseMouse(0);
    host.RunLoops(1);
    EXPECT_EQ(MouseIn(0, 0, 800, 600), 0) << "no finger down";
}

TEST_F(Controls, OnAConsoleBuildNoFingerIsEverInARegion) {
    isOuya = 1;
    host.MoveMouse(100, 100);
    host.PressMouse(0);
    host.RunLoops(1);
    EXPECT_EQ(mdAll, 1) << "the pointer is down, at (-100, -100)";
    EXPECT_EQ(mx, -100);
    EXPECT_EQ(MouseIn(-200, -200, 1000, 1000), 0);
    EXPECT_EQ(MouseIn_Centered(-100, -100, 10, 10), 0);
    EXPECT_EQ(MouseIn_Radius(-100, -100, 50), 0);
}

TEST_F(Controls, ButtonDrawsItsFrameAndTestsTheScaledImageBox) {
    Sprtup = 0;
    EXPECT_EQ(Button(0, 10, 10, 0), 0);
    EXPECT_EQ(Sprtup, 0) << "nothing drawn for slot 0";
    OKRA_ImgW.At(5) = 64;
    OKRA_ImgH.At(5) = 32;
    OKRA_ImgD.At(5) = 4;
    host.MoveMouse(130, 110);
    host.PressMouse(0);
    host.RunLoops(1);
    Sprtup = 0;
    SetSize(0.5f);
    EXPECT_EQ(Button(5, 100, 100, 2), 0) << "30 right of the centre, beyond the 16 of half a 32 box";
    EXPECT_EQ(Sprtup, 1);
    SetSize(1);
    EXPECT_EQ(Button(5, 100, 100, 2), 1);
}

TEST_F(Controls, LatchesAndTheGuessedControlMethod) {
    LockKeys();
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(kdis.At(i) == 1 && mdis.At(i) == 1) << i;
    host.RunLoops(1);
    GuessControlMethod();
    EXPECT_EQ(KeyPadMouse, 1);
    host.PressKey(glfwkey::X);  // button 2
    host.RunLoops(1);
    GuessControlMethod();
    EXPECT_EQ(KeyPadMouse, 0);
    host.PressMouse(0);
    host.RunLoops(1);
    GuessControlMethod();
    EXPECT_EQ(KeyPadMouse, 2);
}

}  // namespace
