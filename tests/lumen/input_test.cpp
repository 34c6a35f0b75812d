// The input device: mouse and touch 0 mirroring, auto-repeat, hit counts, the queues, out-of-range
// keys, quick clicks between updates, and joysticks polled through the host.
#include "tests/lumen/harness.h"

namespace {

using namespace lumen::input;

// Each test gets a new InputDevice, installed after the base fixture resets the globals, so the
// free query functions such as KeyDown read this device.
class Input : public LumenTest {
protected:
    void SetUp() override {
        LumenTest::SetUp();
        dev = new InputDevice;
        SetInputDevice(dev);
    }
    // The tests pass event 1 for a press, 2 for a release and 3 for a typed character read back
    // through GetChar.
    void Key(int event, int key) { dev->KeyEvent(event, key); }
    InputDevice* dev = nullptr;
};

// Key 1 and key 384 both follow the left button and touch 0, so one press registers a hit on both
// codes.
TEST_F(Input, TheLeftMouseButtonIsAlsoTouchZero) {
    dev->MouseEvent(NxGameEvent::MouseMove, -1, 5, 6);
    dev->MouseEvent(NxGameEvent::MouseDown, 0, 10, 20);
    EXPECT_TRUE(MouseDown(0));
    EXPECT_TRUE(KeyDown(1));
    EXPECT_TRUE(TouchDown(0));
    EXPECT_TRUE(KeyDown(384));
    EXPECT_EQ(KeyHit(1), 1);
    EXPECT_EQ(KeyHit(384), 1);
    EXPECT_EQ(TouchX(0), 10);
    dev->EndUpdate();
    // The release carries (99, 99), yet the mouse position stays at the press point.
    dev->MouseEvent(NxGameEvent::MouseUp, 0, 99, 99);
    EXPECT_FALSE(TouchDown(0));
    EXPECT_EQ(MouseX(), 10) << "a release does not move the mouse";
    EXPECT_EQ(MouseY(), 20);
    // Finger 0 also drives the mouse position and button 0, while finger 2 is read at its own slot
    // without moving the mouse.
    dev->TouchEvent(NxGameEvent::TouchDown, 0, 3, 4);
    EXPECT_TRUE(MouseDown(0));
    EXPECT_EQ(MouseX(), 3);
    dev->TouchEvent(NxGameEvent::TouchDown, 2, 7, 8);
    EXPECT_EQ(TouchY(2), 8);
    EXPECT_EQ(MouseY(), 4);
    dev->MouseEvent(NxGameEvent::MouseDown, 1, 0, 0);
    EXPECT_TRUE(KeyDown(2)) << "right button";
}

// The second press of 39 arrives while the key is already down and adds no hit; 65 pressed,
// released and pressed again counts two.
TEST_F(Input, HitsCountPressesNotRepeatsAndLastOneUpdate) {
    Key(1, 39);
    Key(1, 39);  // auto-repeat
    Key(1, 65);
    Key(2, 65);
    Key(1, 65);
    EXPECT_EQ(KeyHit(39), 1);
    EXPECT_EQ(KeyHit(65), 2);
    // Ending the update zeroes the hit counts but leaves held keys down.
    dev->EndUpdate();
    EXPECT_EQ(KeyHit(65), 0);
    EXPECT_TRUE(KeyDown(39));
    EXPECT_FALSE(KeyDown(66));
    Key(2, 66);  // not down: ignored
    // Codes outside the key range and touch indices such as -1 and 32 read as zero.
    for (int key : {0, 512, -5, 9999}) {
        EXPECT_EQ(KeyHit(key), 0);
        EXPECT_FALSE(KeyDown(key));
    }
    EXPECT_EQ(TouchX(-1), 0);
    EXPECT_EQ(TouchY(32), 0);
}

// A tap or a quick click falls between two updates; the update after it must see the pointer down.
TEST_F(Input, APointerPressedAndReleasedBetweenUpdatesIsDownForTheNextUpdateOnly) {
    // Touch n maps to key 384 + n, so touch 5 is 389; only the left button and touch 0 mirror each
    // other.
    struct Case {
        const char* what;
        int event, data, key, mirror;  // mirror: the key that follows it, or 0
    };
    const Case cases[] = {
        {"left button", 0, 0, 1, 384},
        {"right button", 0, 1, 2, 0},
        {"touch 0", 1, 0, 384, 1},
        {"touch 5", 1, 5, 389, 0},
    };
    for (const Case& c : cases) {
        if (c.event == 0) {
            dev->MouseEvent(NxGameEvent::MouseDown, c.data, 30, 40);
            dev->MouseEvent(NxGameEvent::MouseUp, c.data, 30, 40);
        } else {
            dev->TouchEvent(NxGameEvent::TouchDown, c.data, 30, 40);
            dev->TouchEvent(NxGameEvent::TouchUp, c.data, 30, 40);
        }
        EXPECT_TRUE(KeyDown(c.key)) << c.what;
        EXPECT_EQ(KeyHit(c.key), 1) << c.what;
        if (c.mirror) {
            EXPECT_TRUE(KeyDown(c.mirror)) << c.what;
        }
        // The release was held back only until this update ended, so the key is up afterwards.
        dev->EndUpdate();
        EXPECT_FALSE(KeyDown(c.key)) << c.what << ": up once that update has ended";
        if (c.mirror) {
            EXPECT_FALSE(KeyDown(c.mirror)) << c.what;
        }
    }
}

// A release is deferred only while no update has seen the press; a press, release and press again
// before EndUpdate leaves the button held.
TEST_F(Input, OnlyAReleaseBeforeAnyUpdateSawThePressWaits) {
    dev->MouseEvent(NxGameEvent::MouseDown, 0, 0, 0);
    dev->EndUpdate();
    dev->MouseEvent(NxGameEvent::MouseUp, 0, 0, 0);
    EXPECT_FALSE(MouseDown(0)) << "an update saw it held: released at once";

    dev->MouseEvent(NxGameEvent::MouseDown, 0, 0, 0);
    dev->MouseEvent(NxGameEvent::MouseUp, 0, 0, 0);
    dev->MouseEvent(NxGameEvent::MouseDown, 0, 0, 0);
    dev->EndUpdate();
    EXPECT_TRUE(MouseDown(0)) << "pressed again before the update: still held after it";
    EXPECT_TRUE(TouchDown(0));
    dev->MouseEvent(NxGameEvent::MouseUp, 0, 0, 0);
    EXPECT_FALSE(MouseDown(0));

    Key(1, 65);
    Key(2, 65);
    EXPECT_FALSE(KeyDown(65)) << "keyboard keys are not held back";
    EXPECT_EQ(KeyHit(65), 1);
}

// Keys 40 to 72 are the 33 counted presses, so 73 is down but has no hit; typed characters stop at
// 32, and EndUpdate resets both limits.
TEST_F(Input, AnUpdateKeepsAtMost33PressesAnd32Characters) {
    for (int key = 40; key < 80; ++key) Key(1, key);
    EXPECT_EQ(KeyHit(72), 1);
    EXPECT_EQ(KeyHit(73), 0) << "the 34th press is not counted";
    EXPECT_TRUE(KeyDown(73)) << "but the key is down";
    for (int c = 0; c < 40; ++c) Key(3, 'a' + c % 26);
    std::string typed;
    while (int c = GetChar()) typed += static_cast<char>(c);
    EXPECT_EQ(typed.size(), 32u);
    EXPECT_EQ(typed.substr(0, 3), "abc");
    dev->EndUpdate();
    EXPECT_EQ(GetChar(), 0);
    Key(1, 90);
    EXPECT_EQ(KeyHit(90), 1);
}

// BeginUpdate polls the host; button 3 on pad 0 sets key 256 + 3, and host axis 1 at -1 reads back
// from JoyY as 1.0.
TEST_F(Input, JoysticksArePolledUntilTheFirstAbsentOne) {
    host.PlugJoystick(0, 5, 14);
    host.SetButton(0, 3, true);
    host.SetAxis(0, 1, -1);
    dev->BeginUpdate();
    EXPECT_TRUE(JoyDown(3, 0));
    EXPECT_FALSE(JoyDown(3, 1));
    EXPECT_EQ(KeyHit(256 + 3), 1);
    EXPECT_EQ(JoyY(0, 0), 1.0f);
    dev->EndUpdate();
    dev->BeginUpdate();
    EXPECT_EQ(KeyHit(256 + 3), 0) << "held, not pressed again";
    host.SetButton(0, 3, false);
    // A second BeginUpdate without EndUpdate still polls and picks up the released button.
    dev->BeginUpdate();
    EXPECT_FALSE(JoyDown(3, 0));
}

// The hero must not keep walking and firing on a pad that is gone.
TEST_F(Input, AnUnpluggedJoystickLetsGoOfItsButtonsAndSticks) {
    // Both pads have the same shape and the same inputs set, so both units read as held and
    // deflected before the unplug.
    host.PlugJoystick(0, 6, 16);
    host.PlugJoystick(1, 6, 16);
    for (int id : {0, 1}) {
        host.SetButton(id, 1, true);  // the second layout's button 0
        host.SetAxis(id, 0, 1);
        host.SetAxis(id, 2, -0.5f);  // stick 1's x
    }
    dev->BeginUpdate();
    ASSERT_TRUE(JoyDown(0, 0) && JoyDown(0, 1));
    ASSERT_EQ(JoyX(0, 0), 1.0f);
    ASSERT_EQ(JoyX(1, 1), -0.5f);
    dev->EndUpdate();

    // Polling stops at the first absent port, so unit 1 is cleared although still plugged; each
    // unit's keys start 32 codes apart at 256.
    host.UnplugJoystick(0);  // port 1 is no longer polled either
    dev->BeginUpdate();
    for (int unit : {0, 1}) {
        EXPECT_FALSE(JoyDown(0, unit)) << unit;
        EXPECT_EQ(JoyX(0, unit), 0.0f) << unit;
        EXPECT_EQ(JoyX(1, unit), 0.0f) << unit;
        EXPECT_FALSE(KeyDown(256 + 32 * unit)) << unit;
    }
    dev->EndUpdate();

    // A pad plugged back in with nothing held must not report a fresh hit.
    host.PlugJoystick(0, 6, 16);  // back, with nothing held
    dev->BeginUpdate();
    EXPECT_FALSE(JoyDown(0, 0));
    EXPECT_EQ(KeyHit(256), 0);
}

}  // namespace
