// Joysticks: the table of the first four present devices, and both layouts against scripted pads,
// including pads too small for the layout's map.
#include <gtest/gtest.h>

#include "host/headless.h"

namespace {

// Holds the arrays PollJoystick writes into: two entries per axis array, read as a left and a
// right stick, and 32 button slots that every test checks one by one.
struct Pad {
    Array<float> x{0, 0}, y{0, 0}, z{0, 0};
    Array<bool> buttons = Array<bool>(32);
    bool Poll(NxGame& host, int port) { return host.PollJoystick(port, x, y, z, buttons); }
};

// Ids 1, 3, 4, 9 and 15 are plugged, and only the first four in id order reach the table. Id 15 is
// left out.
TEST(Joysticks, TheTableHoldsTheFirstFourPresentDevicesAndIsReadOnce) {
    NxHeadlessGame host;
    for (int id : {1, 3, 4, 9, 15}) host.PlugJoystick(id, 5, 14);
    EXPECT_EQ(host.CountJoysticks(false), 4);
    EXPECT_EQ(host.joystickIds[0], 1);
    EXPECT_EQ(host.joystickIds[3], 9);
    // Id 0 arrives after the table was read, so CountJoysticks(false) still returns the old table.
    // Only CountJoysticks(true) reads it again, giving 0, 1, 3, 4.
    host.PlugJoystick(0, 2, 2);
    EXPECT_EQ(host.CountJoysticks(false), 4) << "not refreshed unless asked";
    EXPECT_EQ(host.CountJoysticks(true), 4);
    EXPECT_EQ(host.joystickIds[0], 0);

    Pad pad;
    EXPECT_TRUE(pad.Poll(host, 3));
    EXPECT_FALSE(pad.Poll(host, 4));
    EXPECT_FALSE(pad.Poll(host, -1));
    // After the refresh, port 3 holds id 4. Unplugging that device makes Poll on port 3 fail
    // without a recount, while port 2 still answers.
    host.UnplugJoystick(host.joystickIds[3]);
    EXPECT_FALSE(pad.Poll(host, 3)) << "a device that disappeared";
    EXPECT_TRUE(pad.Poll(host, 2));
}

// Vertical axes come out negated. Axis 1 at -1.0 reads as y[0] = 1.0, and axis 3 at 0.75 reads as
// y[1] = -0.75.
TEST(Joysticks, AFiveAxisFourteenButtonPadUsesTheFirstLayout) {
    NxHeadlessGame host;
    host.PlugJoystick(0, 5, 14);
    const float axes[5] = {0.25f, -1.0f, 0.5f, 0.75f, -0.5f};
    for (int i = 0; i < 5; ++i) host.SetAxis(0, i, axes[i]);
    // Buttons 0 to 7 keep their slot. Buttons 8 to 13 land in slots 12, 13, 9, 10, 11 and 8.
    const int slotOf[14] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 9, 10, 11, 8};  // GLFW button -> slot
    Pad pad;
    ASSERT_TRUE(pad.Poll(host, 0));
    EXPECT_EQ(pad.x[0], 0.25f);
    EXPECT_EQ(pad.y[0], 1.0f) << "left stick pushed fully up";
    EXPECT_EQ(pad.z[0], 0.5f);
    EXPECT_EQ(pad.x[1], -0.5f);
    EXPECT_EQ(pad.y[1], -0.75f);
    EXPECT_EQ(pad.z[1], -0.5f);
    // Each button is pressed alone and released before the next one, so exactly one slot may be
    // true on each poll.
    for (int button = 0; button < 14; ++button) {
        host.SetButton(0, button, true);
        ASSERT_TRUE(pad.Poll(host, 0));
        for (int slot = 0; slot < 32; ++slot) {
            EXPECT_EQ(pad.buttons[slot], slot == slotOf[button]) << "button " << button << " slot " << slot;
        }
        host.SetButton(0, button, false);
    }
}

// Four axes: 0.1 and 0.3 become x[0] and x[1], and 0.2 and 0.4 become y[0] and y[1] negated.
// Button 6 drives z[0] to 1.0 and shows in no slot. Button 1 goes to slot 0 and button 15 to slot
// 8.
TEST(Joysticks, AnyOtherPadUsesTheSecondLayout) {
    NxHeadlessGame host;
    host.PlugJoystick(0, 4, 16);
    for (int i = 0; i < 4; ++i) host.SetAxis(0, i, 0.1f * (i + 1));
    host.SetButton(0, 6, true);   // the left trigger, as a stick value
    host.SetButton(0, 15, true);  // slot 8
    host.SetButton(0, 1, true);   // slot 0
    Pad pad;
    ASSERT_TRUE(pad.Poll(host, 0));
    EXPECT_FLOAT_EQ(pad.x[0], 0.1f);
    EXPECT_FLOAT_EQ(pad.y[0], -0.2f) << "down-positive like every vertical axis the device reports";
    EXPECT_EQ(pad.z[0], 1.0f);
    EXPECT_FLOAT_EQ(pad.x[1], 0.3f);
    EXPECT_FLOAT_EQ(pad.y[1], -0.4f);
    EXPECT_EQ(pad.z[1], 0.0f);
    for (int slot = 0; slot < 32; ++slot) EXPECT_EQ(pad.buttons[slot], slot == 0 || slot == 8) << slot;
}

// With one axis and two buttons this is the second layout: button 1 goes to slot 0, as above, and
// button 0 to slot 2.
TEST(Joysticks, APadSmallerThanItsLayoutReadsNothingBeyondWhatItReports) {
    NxHeadlessGame host;
    host.PlugJoystick(0, 1, 2);  // one axis, two buttons
    host.SetAxis(0, 0, -0.5f);
    host.SetButton(0, 0, true);
    host.SetButton(0, 1, true);
    Pad pad;
    // Stale values are planted here so the test can show that Poll overwrites every output, and
    // does not only fill what the pad reports.
    pad.y[0] = 9;
    pad.buttons[20] = true;
    ASSERT_TRUE(pad.Poll(host, 0));
    EXPECT_EQ(pad.x[0], -0.5f);
    EXPECT_EQ(pad.y[0], 0.0f) << "an axis the pad does not have reads as 0";
    EXPECT_EQ(pad.z[0], 0.0f);
    for (int slot = 0; slot < 32; ++slot) EXPECT_EQ(pad.buttons[slot], slot == 0 || slot == 2) << slot;
}

}  // namespace
