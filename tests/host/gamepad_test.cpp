// Pads as players plug them in: the vertical sign of every layout, devices GLFW knows as gamepads
// presented in the 14-slot shape, and pads connected and disconnected while the loop runs.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "host/headless.h"

namespace {

struct Pad {
    Array<float> x{0, 0}, y{0, 0}, z{0, 0};
    Array<bool> buttons = Array<bool>(32);
    bool Poll(NxGame& host, int port) { return host.PollJoystick(port, x, y, z, buttons); }
};

// The framework's button numbers (slots) for the gamepad's elements.
constexpr int kSlotA = 0, kSlotB = 1, kSlotX = 2, kSlotY = 3, kSlotLeftShoulder = 4, kSlotRightShoulder = 5,
              kSlotBack = 6, kSlotStart = 7, kSlotLeft = 8, kSlotUp = 9, kSlotRight = 10, kSlotDown = 11,
              kSlotLeftThumb = 12, kSlotRightThumb = 13;

// A common Linux pad (xpad's Xbox 360 shape): 8 axes (left x, y, left trigger, right x, y, right
// trigger, d-pad x, y) and 11 buttons. GLFW reports its sticks down-positive.
TEST(Gamepads, AnEightAxisElevenButtonPadReadsUpAsPositiveOnBothSticks) {
    NxHeadlessGame host;
    host.PlugJoystick(0, 8, 11);
    Pad pad;
    struct Case {
        float glfwY, joyY;
    };
    for (Case c : {Case{-1.0f, 1.0f}, Case{1.0f, -1.0f}, Case{-0.5f, 0.5f}, Case{0.0f, 0.0f}}) {
        host.SetAxis(0, 1, c.glfwY);
        host.SetAxis(0, 3, c.glfwY);
        ASSERT_TRUE(pad.Poll(host, 0));
        EXPECT_EQ(pad.y[0], c.joyY) << "left stick at GLFW y " << c.glfwY;
        EXPECT_EQ(pad.y[1], c.joyY) << "right stick at GLFW y " << c.glfwY;
    }
}

TEST(Gamepads, BothLayoutsAgreeOnUp) {
    for (auto [axes, buttons] : {std::pair{5, 14}, std::pair{8, 11}, std::pair{6, 13}, std::pair{2, 10}}) {
        NxHeadlessGame host;
        host.PlugJoystick(0, axes, buttons);
        host.SetAxis(0, 1, -1.0f);  // the left stick pushed fully up
        Pad pad;
        ASSERT_TRUE(pad.Poll(host, 0));
        EXPECT_EQ(pad.y[0], 1.0f) << axes << " axes, " << buttons << " buttons";
    }
}

// GLFW gamepad states of common pads, as GLFW presents them through its mapping database: sticks
// -1..1 down-positive, triggers -1 released to 1 fully pulled (digital triggers jump between the two),
// d-pad hats as four buttons, face buttons by position (a is the bottom one on every pad).
struct Recorded {
    const char* pad;
    std::initializer_list<int> pressed;  // GLFW_GAMEPAD_BUTTON_*
    float axes[6];                       // left x, y, right x, y, left trigger, right trigger
    float x0, y0, z0, x1, y1, z1;
    std::initializer_list<int> slots;
};

const Recorded kRecorded[] = {
    {"Xbox 360 (xpad): left stick up, A",
     {GLFW_GAMEPAD_BUTTON_A},
     {0, -1, 0, 0, -1, -1},
     0,
     1,
     0,
     0,
     0,
     0,
     {kSlotA}},
    {"Xbox One (xpad): left stick down-right, right trigger pulled, B",
     {GLFW_GAMEPAD_BUTTON_B},
     {0.75f, 1, 0, 0, -1, 1},
     0.75f,
     -1,
     0,
     0,
     0,
     1,
     {kSlotB}},
    {"DualShock 4 (hid-sony): right stick up-left, Share and Options",
     {GLFW_GAMEPAD_BUTTON_BACK, GLFW_GAMEPAD_BUTTON_START},
     {0, 0, -0.5f, -0.75f, -1, -1},
     0,
     0,
     0,
     -0.5f,
     0.75f,
     0,
     {kSlotBack, kSlotStart}},
    {"DualSense (hid-playstation): d-pad hat up-left, L1, R1, L2 half pulled",
     {GLFW_GAMEPAD_BUTTON_DPAD_UP, GLFW_GAMEPAD_BUTTON_DPAD_LEFT, GLFW_GAMEPAD_BUTTON_LEFT_BUMPER,
      GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER},
     {0, 0, 0, 0, 0, -1},
     0,
     0,
     0.5f,
     0,
     0,
     0,
     {kSlotUp, kSlotLeft, kSlotLeftShoulder, kSlotRightShoulder}},
    {"Switch Pro (hid-nintendo): digital ZL and ZR, the bottom face button (Nintendo's B), X and Y",
     {GLFW_GAMEPAD_BUTTON_A, GLFW_GAMEPAD_BUTTON_X, GLFW_GAMEPAD_BUTTON_Y},
     {0, 0, 0, 1, 1, 1},
     0,
     0,
     1,
     0,
     -1,
     1,
     {kSlotA, kSlotX, kSlotY}},
    {"8BitDo SN30 Pro: d-pad hat down-right, both thumbs, Guide (used by the desktop, never a slot)",
     {GLFW_GAMEPAD_BUTTON_DPAD_DOWN, GLFW_GAMEPAD_BUTTON_DPAD_RIGHT, GLFW_GAMEPAD_BUTTON_LEFT_THUMB,
      GLFW_GAMEPAD_BUTTON_RIGHT_THUMB, GLFW_GAMEPAD_BUTTON_GUIDE},
     {-1, 0, 0, 0, -1, -1},
     -1,
     0,
     0,
     0,
     0,
     0,
     {kSlotDown, kSlotRight, kSlotLeftThumb, kSlotRightThumb}},
};

TEST(Gamepads, RecordedStatesOfCommonPadsArePresentedInTheFourteenSlotShape) {
    for (const Recorded& r : kRecorded) {
        SCOPED_TRACE(r.pad);
        NxGamepadState state = {};
        for (int b : r.pressed) state.buttons[b] = GLFW_PRESS;
        for (int a = 0; a < 6; ++a) state.axes[a] = r.axes[a];
        NxHeadlessGame host;
        host.PlugJoystick(0, 6, 15);  // raw elements that would read otherwise: all at rest
        host.SetGamepad(0, state);
        Pad pad;
        ASSERT_TRUE(pad.Poll(host, 0));
        EXPECT_EQ(pad.x[0], r.x0);
        EXPECT_EQ(pad.y[0], r.y0);
        EXPECT_EQ(pad.z[0], r.z0);
        EXPECT_EQ(pad.x[1], r.x1);
        EXPECT_EQ(pad.y[1], r.y1);
        EXPECT_EQ(pad.z[1], r.z1);
        for (int slot = 0; slot < 32; ++slot) {
            bool expected = std::find(r.slots.begin(), r.slots.end(), slot) != r.slots.end();
            EXPECT_EQ(pad.buttons[slot], expected) << "slot " << slot;
        }
    }
}

TEST(Gamepads, EachStandardButtonLandsInItsOwnSlot) {
    const std::pair<int, int> slotOf[] = {
        {GLFW_GAMEPAD_BUTTON_A, kSlotA},
        {GLFW_GAMEPAD_BUTTON_B, kSlotB},
        {GLFW_GAMEPAD_BUTTON_X, kSlotX},
        {GLFW_GAMEPAD_BUTTON_Y, kSlotY},
        {GLFW_GAMEPAD_BUTTON_LEFT_BUMPER, kSlotLeftShoulder},
        {GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER, kSlotRightShoulder},
        {GLFW_GAMEPAD_BUTTON_BACK, kSlotBack},
        {GLFW_GAMEPAD_BUTTON_START, kSlotStart},
        {GLFW_GAMEPAD_BUTTON_LEFT_THUMB, kSlotLeftThumb},
        {GLFW_GAMEPAD_BUTTON_RIGHT_THUMB, kSlotRightThumb},
        {GLFW_GAMEPAD_BUTTON_DPAD_UP, kSlotUp},
        {GLFW_GAMEPAD_BUTTON_DPAD_RIGHT, kSlotRight},
        {GLFW_GAMEPAD_BUTTON_DPAD_DOWN, kSlotDown},
        {GLFW_GAMEPAD_BUTTON_DPAD_LEFT, kSlotLeft},
    };
    NxHeadlessGame host;
    host.PlugJoystick(0, 0, 0);
    Pad pad;
    for (auto [button, slot] : slotOf) {
        NxGamepadState state = {};
        state.buttons[button] = GLFW_PRESS;
        host.SetGamepad(0, state);
        ASSERT_TRUE(pad.Poll(host, 0));
        for (int s = 0; s < 32; ++s)
            EXPECT_EQ(pad.buttons[s], s == slot) << "button " << button << " slot " << s;
    }
}

TEST(Gamepads, PadsPluggedAndUnpluggedWhileTheLoopRunsAreSeenAtTheNextEvents) {
    NxHeadlessGame host;
    Pad pad;
    EXPECT_FALSE(pad.Poll(host, 0)) << "no pad at start";

    host.PlugJoystick(3, 8, 11);
    host.UpdateEvents();
    host.SetButton(3, 0, true);  // slot 2 in the second layout
    ASSERT_TRUE(pad.Poll(host, 0)) << "connected after start";
    EXPECT_TRUE(pad.buttons[2]);

    host.PlugJoystick(1, 5, 14);
    host.UpdateEvents();
    EXPECT_EQ(host.CountJoysticks(false), 2);
    ASSERT_TRUE(pad.Poll(host, 0));
    EXPECT_FALSE(pad.buttons[2]) << "port 0 is now the pad with the lower number";
    ASSERT_TRUE(pad.Poll(host, 1));
    EXPECT_TRUE(pad.buttons[2]);

    host.UnplugJoystick(1);
    EXPECT_FALSE(pad.Poll(host, 0)) << "gone before its notice: its port in the old table fails";
    host.UpdateEvents();
    EXPECT_EQ(host.CountJoysticks(false), 1);
    ASSERT_TRUE(pad.Poll(host, 0));
    EXPECT_TRUE(pad.buttons[2]) << "the remaining pad moves to port 0";

    host.UnplugJoystick(3);
    host.UpdateEvents();
    EXPECT_EQ(host.CountJoysticks(false), 0);
    EXPECT_FALSE(pad.Poll(host, 0));
}

}  // namespace
