// The name-entry screen through the headless host: typing, character cycling both ways, the repeat timing
// of a held control, the cursor, delete and copy forward, the on-screen arrows, and finishing.
#include <vector>

#include "tests/okra/screen_fixture.h"

namespace {

using namespace okra;

constexpr int kCursor = 47;
constexpr int kBackspaceKey = 259;                             // the window system's number
constexpr int kPadAction = 0, kPadDelete = 1, kPadFinish = 3;  // pad buttons 1, 2 and 4

class NameEntry : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        LoadInterfaceSounds();
        host.PlugJoystick(0, 5, 14);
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
    void PadTap(int button) {
        host.SetButton(0, button, true);
        host.RunLoops(1);
        host.SetButton(0, button, false);
        host.RunLoops(1);
    }
    // Each character as the window system sends it: the key goes down, the character is typed (for
    // Backspace the host types it), the key goes up; one update after each.
    void Type(const std::string& text) {
        for (char c : text) {
            int key = c == '\b' ? kBackspaceKey : c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
            host.PressKey(key);
            if (c != '\b') host.TypeChar(c);
            host.RunLoops(1);
            Release(key);
        }
    }
    std::string Name() {
        std::string name;
        for (int k = 0; k < 13; ++k) name += static_cast<char>(Slot(k) + 32);
        return name;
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
    PadTap(kPadAction);
    EXPECT_EQ(Cursor(), 4);
    EXPECT_EQ(Slot(4), 69);
    OKRA_MenuPos.At(kCursor) = 2;
    PadTap(kPadAction);
    EXPECT_EQ(Slot(3), 69) << "a slot that is not blank keeps its character";
    OKRA_MenuPos.At(kCursor) = 12;
    PadTap(kPadAction);
    EXPECT_EQ(Cursor(), 12) << "the action stops at the last slot";

    OKRA_MenuPos.At(kCursor) = 4;
    PadTap(kPadDelete);
    EXPECT_EQ(Slot(4), 0);
    EXPECT_EQ(Cursor(), 3);
    OKRA_MenuPos.At(kCursor) = 0;
    PadTap(kPadDelete);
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

TEST_F(NameEntry, TypedCharactersFillTheSlotsAndBackspaceTakesThemBack) {
    Type("dav");
    EXPECT_EQ(Name(), "dav          ") << "typed into the untouched \"Name\": an empty field";
    EXPECT_EQ(Cursor(), 3);
    EXPECT_EQ(OKRA_OptCred, 3) << "V types; it does not finish";

    Tap(glfwkey::Left);
    Tap(glfwkey::Left);
    Type("\b");  // Backspace: the window system reports the key, the host types its character
    EXPECT_EQ(Name(), " av          ") << "slots stay in place";
    EXPECT_EQ(Cursor(), 0);
    Type("\b\b");
    EXPECT_EQ(Name(), " av          ") << "at the first slot Backspace blanks that slot";
    EXPECT_EQ(Cursor(), 0);

    // Every key that is also a control types; none moves the cursor another way, deletes or finishes.
    Type("WASDZXJKCLVIB");
    EXPECT_EQ(Name(), "WASDZXJKCLVIB");
    Type("x!");
    EXPECT_EQ(Name(), "WASDZXJKCLVI!") << "the last slot takes what comes after it";
    EXPECT_EQ(Cursor(), 12);
    EXPECT_EQ(OKRA_OptCred, 3);
    Type("\b\b");
    EXPECT_EQ(Name(), "WASDZXJKCLV  ") << "the full last slot goes first, then the one before";

    // Away from the screen the same keys are controls again.
    OKRA_OptCred = 0;
    host.PressKey('Z');
    host.RunLoops(1);
    EXPECT_GT(PlayKey(10, -2), 0);
}

TEST_F(NameEntry, TheArrowsStillCycleAndReturnFinishesWhileTyping) {
    for (int k = 0; k < 13; ++k) Slot(k) = 0;
    Type("a b");
    EXPECT_EQ(Name(), "a b          ") << "Space moves on, leaving the blank";
    Type("\b\b");
    Type("b");
    Tap(glfwkey::Up);
    EXPECT_EQ(Name().substr(0, 3), "abA") << "up on the blank after the text: A";
    Tap(glfwkey::Left);
    EXPECT_EQ(Cursor(), 1);
    Tap(glfwkey::Enter);
    EXPECT_EQ(OKRA_OptCred, 0);
    EXPECT_EQ(MyName(), String("abA          "));
}

// Typing replaces a name: the untouched default empties at the first key, and Return ends the typed
// name where the typing ended (Backspace at its end takes it back, Space types a blank); a name that is
// not typed into keeps what is after the cursor.
TEST_F(NameEntry, ReturnAfterTypingEndsTheNameWhereTheTypingEnded) {
    struct Case {
        const char* name;  // before; "" is the untouched default
        std::string typed;
        const char* kept;
    };
    const Case cases[] = {
        {"", "Al", "Al"},           {"Player", "Bo", "Bo"},   {"Player", "Bob\b", "Bo"},
        {"Player", "Bo b", "Bo b"}, {"Player", "", "Player"}, {"", "", "Enter Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " + " + c.typed);
        NewUser();
        for (int k = 0; c.name[k]; ++k) Slot(k) = c.name[k] - 32;
        OKRA_OptCred = 3;
        OKRA_MenuPos.At(kCursor) = 0;
        host.RunLoops(1);
        Type(c.typed);
        Tap(glfwkey::Enter);
        ASSERT_EQ(OKRA_OptCred, 0);
        EXPECT_EQ(MyName().ToUtf8(), (c.kept + std::string(13, ' ')).substr(0, 13));
    }
}

TEST_F(NameEntry, WhatReturnWouldCutIsDrawnFaint) {
    for (int k = 0; k < 6; ++k) Slot(k) = "Player"[k] - 32;
    Type("Bo");
    std::string faint, clear;
    for (int n = 0; n < Sprtup; ++n) {
        if (Field(n, kRecKind) != kKindImage || Field(n, kRecImage) != kFontSlot) continue;
        if (Field(n, kRecY) > 300 || Field(n, kRecY) < 250) continue;  // the name's row only
        char c = static_cast<char>(Field(n, kRecFrame) + 32);
        if (c == ' ') continue;
        (Field(n, kStyleAlpha) < 0.5f ? faint : clear) += c;
    }
    EXPECT_EQ(clear, "Bo");
    EXPECT_EQ(faint, "ayer") << "from the cursor on";
}

// The hints name the keys of the device in use: the keyboard finishes with Return (its button-4 key, I,
// types a letter here), a pad with its button 4.
TEST_F(NameEntry, TheHintsShowTheKeyThatFinishesOnTheDeviceInUse) {
    constexpr int kKeyCapI = 99 + 16, kPadY = 99, kPadYPressed = 109;
    auto finishHint = [this] { return Glyphs(0, 105, 100, 130); };
    auto padFinish = [this] { return Drawn(kFontSlot, kPadY) + Drawn(kFontSlot, kPadYPressed); };
    for (int u = 0; u < 4; ++u) {
        host.Advance(0.5);  // across the blink and any alternation of prompts
        host.RunLoops(1);
        EXPECT_EQ(finishHint(), "Return") << "at first the keyboard, which opened the screen";
        EXPECT_EQ(Drawn(kFontSlot, kKeyCapI), 0) << "no key cap I";
        EXPECT_EQ(padFinish(), 0);
        EXPECT_TRUE(Shows("Return:done"));
        EXPECT_TRUE(Shows("Typeaname"));
        EXPECT_TRUE(Shows("Up/Down:letter"));
    }
    host.SetAxis(0, 0, 1);  // the pad's stick: a slot to the right
    host.RunLoops(1);
    host.SetAxis(0, 0, 0);
    for (int u = 0; u < 4; ++u) {
        host.Advance(0.5);
        host.RunLoops(1);
        EXPECT_EQ(padFinish(), 2) << "button 4 under Finish and in the help line";
        EXPECT_EQ(Drawn(kFontSlot, kKeyCapI), 0);
        EXPECT_FALSE(Shows("Return"));
        EXPECT_TRUE(Shows("letter"));
    }
    Type("x");
    EXPECT_EQ(finishHint(), "Return") << "typing is the keyboard again";
}

// The cursor moves before the slots are drawn: the tapped slot shows its arrows in that same update.
TEST_F(NameEntry, ATappedSlotShowsItsArrowsInTheUpdateOfTheTap) {
    const float x = 400 - 192 + 32 * 7;
    host.MoveMouse(x, 300);
    host.PressMouse(0);
    host.RunLoops(1);
    EXPECT_EQ(Cursor(), 7);
    bool arrowsAtSlot7 = false;
    for (const Glyph& g : GlyphRecords()) {
        if ((g.c == '>' || g.c == '<') && g.x > x - 40 && g.x < x + 40) arrowsAtSlot7 = true;
    }
    EXPECT_TRUE(arrowsAtSlot7);
    host.ReleaseMouse(0);
    host.RunLoops(1);
}

TEST_F(NameEntry, AQuickClickBetweenTwoUpdatesMovesTheCursor) {
    host.MoveMouse(400 - 192 + 32 * 9, 300);
    host.PressMouse(0);
    host.ReleaseMouse(0);
    host.RunLoops(1);
    EXPECT_EQ(Cursor(), 9);
}

TEST_F(NameEntry, FinishingRequestsASendAndSavesTheName) {
    struct Case {
        const char* how;
        std::function<void()> finish;
    };
    const Case cases[] = {
        {"enter", [this] { Tap(glfwkey::Enter); }},
        {"back", [this] { Tap(glfwkey::Escape); }},
        {"button 4", [this] { PadTap(kPadFinish); }},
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
