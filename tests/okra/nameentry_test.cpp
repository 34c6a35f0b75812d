// The name-entry screen through the headless host: character cycling both ways, the repeat timing of a
// held control, the cursor, delete and copy forward, the on-screen arrows, and finishing.
#include <vector>

#include "tests/okra/screen_fixture.h"

namespace {

using namespace okra;

constexpr int kCursor = 47;
constexpr int kKeyV = 86;  // button 4 finishes

class NameEntry : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        LoadInterfaceSounds();
        NewUser();   // "Name"
        LockKeys();  // as the menu does when it opens the screen
        OKRA_OptCred = 3;
        OKRA_MenuPos.At(kCursor) = 0;
        screen = [] {
            if (OKRA_OptCred == 3) EnterName(0);
        };
        host.RunLoops(1);
    }
    void Tap(int key) {
        Press(key);
        Release(key);
    }
    int& Slot(int k) { return OKRA_Username.At(k); }
    int Cursor() { return OKRA_MenuPos.At(kCursor); }
};

TEST_F(NameEntry, CharactersCycleThroughTheBlankInBothDirections) {
    struct Case {
        int from, key, to;
    };
    const Case cases[] = {
        {0, glfwkey::Up, 33},   {94, glfwkey::Up, 33},  {30, glfwkey::Up, 0},   {33, glfwkey::Up, 34},
        {0, glfwkey::Down, 25}, {1, glfwkey::Down, 94}, {32, glfwkey::Down, 0}, {34, glfwkey::Down, 33},
        {25, glfwkey::Up, 26},  {200, glfwkey::Up, 33},  // out of range counts as the blank
    };
    for (const Case& c : cases) {
        Slot(0) = c.from;
        Tap(c.key);
        EXPECT_EQ(Slot(0), c.to) << c.from << (c.key == glfwkey::Up ? " forwards" : " backwards");
    }
}

TEST_F(NameEntry, AHeldControlRepeatsAfterThirtyThenFifteenThenEveryTwoUpdates) {
    host.PressKey(glfwkey::Up);
    std::vector<int> changedAt;
    int last = Slot(0);
    for (int u = 0; u < 52; ++u) {
        host.RunLoops(1);
        if (Slot(0) != last) changedAt.push_back(u), last = Slot(0);
    }
    EXPECT_EQ(changedAt, (std::vector<int>{0, 30, 45, 47, 49, 51}));
    Release(glfwkey::Up);
    Tap(glfwkey::Up);
    EXPECT_EQ(Slot(0), last + 1) << "released, the next press acts at once";
}

TEST_F(NameEntry, TheCursorMovesAndWrapsDeleteBlanksAndTheActionCopiesForward) {
    Tap(glfwkey::Left);
    EXPECT_EQ(Cursor(), 12) << "left of the first slot wraps to the last";
    Tap(glfwkey::Right);
    EXPECT_EQ(Cursor(), 0) << "right of the last slot wraps to the first";

    // "Name": the action on slot 3 ("e") moves right and copies it into the blank slot 4.
    OKRA_MenuPos.At(kCursor) = 3;
    Tap(glfwkey::Z);
    EXPECT_EQ(Cursor(), 4);
    EXPECT_EQ(Slot(4), 69);
    OKRA_MenuPos.At(kCursor) = 2;
    Tap(glfwkey::Z);
    EXPECT_EQ(Slot(3), 69) << "a slot that is not blank keeps its character";
    OKRA_MenuPos.At(kCursor) = 12;
    Tap(glfwkey::Z);
    EXPECT_EQ(Cursor(), 12) << "the action stops at the last slot";

    OKRA_MenuPos.At(kCursor) = 4;
    Tap(glfwkey::X);
    EXPECT_EQ(Slot(4), 0);
    EXPECT_EQ(Cursor(), 3);
    OKRA_MenuPos.At(kCursor) = 0;
    Tap(glfwkey::X);
    EXPECT_EQ(Slot(0), 0);
    EXPECT_EQ(Cursor(), 0) << "delete does not move left of the first slot";
}

TEST_F(NameEntry, ACursorLeftOutsideTheNameByTheOptionsScreenCountsAsTheFirstSlot) {
    OKRA_MenuPos.At(kCursor) = 128;  // the options screen's scroll target
    Tap(glfwkey::Up);
    EXPECT_EQ(Slot(0), 47) << "N -> O";
    EXPECT_EQ(Cursor(), 0);
}

TEST_F(NameEntry, PressingASlotMovesTheCursorAndTheArrowsChangeItsCharacter) {
    // Slots are 32 apart from x = 400 - 192; the cursor slot sits 8 higher.
    ScreenTest::Tap(400 - 192 + 32 * 5, 300);
    EXPECT_EQ(Cursor(), 5);
    const float x = 400 - 192 + 32 * 5 - 8;
    ScreenTest::Tap(x, 300 - 8 - 60);
    EXPECT_EQ(Slot(5), 33) << "the upper arrow: next";
    ScreenTest::Tap(x, 300 - 8 + 60);
    ScreenTest::Tap(x, 300 - 8 + 60);
    EXPECT_EQ(Slot(5), 0) << "the lower arrow twice: back past 33 to the blank";
    EXPECT_TRUE(Shows("EnterYourName"));
    EXPECT_TRUE(Shows("Finish"));
}

TEST_F(NameEntry, FinishingRequestsASendAndSavesTheName) {
    struct Case {
        const char* how;
        std::function<void()> finish;
    };
    const Case cases[] = {
        {"enter", [this] { Tap(glfwkey::Enter); }},
        {"back", [this] { Tap(glfwkey::Escape); }},
        {"button 4", [this] { Tap(kKeyV); }},
        {"finish button", [this] { ScreenTest::Tap(48, 38); }},
    };
    for (const Case& c : cases) {
        OKRA_OptCred = 3;
        OKRA_ForceSend = 0;
        host.RunLoops(1);
        Tap(glfwkey::Up);  // N -> O
        c.finish();
        EXPECT_EQ(OKRA_OptCred, 0) << c.how;
        EXPECT_EQ(OKRA_ForceSend, 1) << c.how;
        Array<String> saved = SavedFields();
        ASSERT_GT(saved.Length(), 1 + 201 + 1 + 16) << c.how;
        for (int k = 0; k < 16; ++k) EXPECT_EQ(saved.At(203 + k).ToInt(), Slot(k)) << c.how << " slot " << k;
    }
    EXPECT_EQ(MyName(), String("Rame         ")) << "four presses: N, O, P, Q, R";
}

}  // namespace
