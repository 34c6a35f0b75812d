// Window events become host events: keys with their characters and repeats, the mouse, the close box,
// resizes, window re-creation with its key releases and placement, and the display modes.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "host/headless.h"
#include "host/keys.h"
#include "tests/host/recorder.h"

namespace {

// Every test starts after Start with the recorder emptied, so calls made while the host starts up
// never show in the expected lists.
class EventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder = new Recorder;
        host.SetDelegate(recorder);
        host.Start();
        recorder->calls.clear();
    }
    // Clears the recorder, then runs the loops; the key and mouse calls a test makes beforehand
    // only reach the delegate during these loops, which is why each test queues its input first
    // and reads the events from After.
    std::vector<std::string> After(int loops = 1) {
        recorder->calls.clear();
        host.RunLoops(loops);
        return recorder->Events();
    }
    NxHeadlessGame host;
    Recorder* recorder = nullptr;
};

// The right key's press and its repeat each give the same pair of events, the second one carrying
// a character. The letter's press gives a single event, and its character comes only from
// TypeChar. The two releases follow in the order they were made.
TEST_F(EventsTest, EditingKeysTypeTheirCharacterOnEveryPressAndRepeat) {
    host.PressKey(GLFW_KEY_RIGHT);
    host.RepeatKey(GLFW_KEY_RIGHT);
    host.PressKey(GLFW_KEY_A);
    host.TypeChar('a');
    host.ReleaseKey(GLFW_KEY_A);
    host.ReleaseKey(GLFW_KEY_RIGHT);
    EXPECT_EQ(After(), (std::vector<std::string>{"key 1 39", "key 3 65575", "key 1 39", "key 3 65575", "key 1 65",
                                                 "key 3 97", "key 2 65", "key 2 39"}));
}

// None of these keys, pressed or released, produces any event.
TEST_F(EventsTest, IgnoredKeysReachNothing) {
    for (int key : {GLFW_KEY_KP_ENTER, GLFW_KEY_KP_EQUAL, GLFW_KEY_LEFT_ALT, GLFW_KEY_CAPS_LOCK, GLFW_KEY_F13}) {
        host.PressKey(key);
        host.ReleaseKey(key);
    }
    EXPECT_TRUE(After().empty());
}

// A move gives an event with -1 in the button place. Buttons 0 and 2 report the cursor position of
// the latest move. Button 3 gives nothing, for both its press and its release.
TEST_F(EventsTest, MouseButtonsAndMovesCarryTheCursorPosition) {
    host.MoveMouse(10, 20);
    host.PressMouse(0);
    host.PressMouse(3);  // a fourth button is ignored
    host.ReleaseMouse(3);
    host.MoveMouse(30, 40);
    host.ReleaseMouse(0);
    host.PressMouse(2);
    EXPECT_EQ(After(), (std::vector<std::string>{"mouse 6 -1 10,20", "mouse 4 0 10,20", "mouse 6 -1 30,40",
                                                 "mouse 5 0 30,40", "mouse 4 2 30,40"}));
}

// The close box gives only a pair of key events and leaves the host open.
TEST_F(EventsTest, TheCloseBoxSendsTheCloseKeyDownAndUp) {
    host.ClickClose();
    EXPECT_EQ(After(), (std::vector<std::string>{"key 1 432", "key 2 432"}));
    EXPECT_FALSE(host.closed);
}

// A resize produces no event for the delegate, yet the new device size can be read at once.
TEST_F(EventsTest, AResizeOnlyChangesTheDeviceSize) {
    host.Resize(1024, 700);
    EXPECT_TRUE(After().empty());
    EXPECT_EQ(host.GetDeviceWidth(), 1024);
    EXPECT_EQ(host.GetDeviceHeight(), 700);
}

// Space is released before the window changes, so it is not held then. KP_ENTER gives no event.
// Only the shift key, still held, is released by SetDeviceWindow itself, with no loop run. Each
// window made is kept in host.windows.
TEST_F(EventsTest, RecreatingTheWindowReleasesHeldKeys) {
    host.PressKey(GLFW_KEY_LEFT_SHIFT);
    host.PressKey(GLFW_KEY_SPACE);
    host.PressKey(GLFW_KEY_KP_ENTER);  // held, but not a key of the engine
    host.ReleaseKey(GLFW_KEY_SPACE);
    After();
    recorder->calls.clear();
    host.SetDeviceWindow(1920, 1080, NxWindowFlag::FullScreen);
    EXPECT_EQ(recorder->Events(), std::vector<std::string>{"key 2 16"});
    EXPECT_EQ(glfwGraphicsSeq, 0) << "the headless host makes no rendering contexts";
    EXPECT_EQ(host.GetDeviceWidth(), 1920);
    ASSERT_EQ(host.windows.size(), 2u);
    EXPECT_EQ(host.windows.back().flags, NxWindowFlag::FullScreen);
}

// The positions fit a 1920 x 1080 desktop with integer halving: (1920 - 640) / 2 = 640 and (1080 -
// 480) / 2 = 300. For 801 x 601 the odd remainders drop: (1920 - 801) / 2 = 559 and (1080 - 601) /
// 2 = 239.
TEST_F(EventsTest, WindowsAreCentredOnTheDesktop) {
    ASSERT_EQ(host.windows.size(), 1u);
    EXPECT_EQ(host.windows[0].width, 640);
    EXPECT_EQ(host.windows[0].height, 480);
    EXPECT_EQ(host.windows[0].flags, 6);
    EXPECT_EQ(host.windows[0].x, 640);
    EXPECT_EQ(host.windows[0].y, 300);
    host.SetDeviceWindow(801, 601, 6);
    EXPECT_EQ(host.windows[1].x, 559);
    EXPECT_EQ(host.windows[1].y, 239);
}

// The modes at 75 and 59 are dropped, and the three kept ones stay in the monitor's order. The
// desktop mode is the one given to the constructor, not one taken from monitorModes.
TEST(DisplayModes, OnlyModesAtRefreshZeroOrSixtyInTheMonitorsOrder) {
    NxHeadlessGame host({1920, 1080, 8, 8, 8, 60});
    host.monitorModes = {{800, 600, 8, 8, 8, 60}, {800, 600, 8, 8, 8, 75}, {1024, 768, 8, 8, 8, 0},
                         {800, 600, 8, 8, 8, 60}, {640, 480, 8, 8, 8, 59}};
    Array<Ref<NxDisplayMode>> modes = host.GetDisplayModes();
    ASSERT_EQ(modes.Length(), 3);  // duplicates stay: the framework removes them
    EXPECT_EQ(modes[0]->width, 800);
    EXPECT_EQ(modes[1]->width, 1024);
    EXPECT_EQ(modes[1]->height, 768);
    EXPECT_EQ(modes[1]->refreshRate, 0);
    EXPECT_EQ(modes[2]->width, 800);
    NxDisplayMode* desktop = host.GetDesktopMode();
    EXPECT_EQ(desktop->width, 1920);
    EXPECT_EQ(desktop->height, 1080);
}

}  // namespace
