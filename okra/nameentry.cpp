// Name entry: 13 character slots in OKRA_Username, typed on the keyboard or each cycled through the
// font's characters by the up and down controls or the arrows around the cursor slot; Finish saves and
// closes the screen. While it is open the keys that type are text, not controls (controls.cpp).
#include "okra/nameentry.h"

#include "lumen/app.h"
#include "lumen/input.h"
#include "okra/okra.h"

namespace okra {

using lumen::app::Millisecs;

namespace {

constexpr int kNameSlots = 13;
constexpr int kCursorSlot = 47;      // OKRA_MenuPos: the name-entry cursor
constexpr int kRepeatCountdown = 1;  // kdis: updates until a held control repeats
constexpr int kRepeatDelay = 2;      // kdis: the next repeat delay: 30, 15, then 2
constexpr int kReturnKey = 13;
constexpr int kBackspaceChar = 8, kDeleteChar = 127;
constexpr int kSpace = 32, kLastPrintable = 126;

// The next character going forwards: the blank leads to 33 ("A"), 94 back to 33, 30 to the blank.
int NextChar(int c) {
    int n = c + 1;
    if (n == 95) n = 1;
    if (n == 1) n = 33;
    if (n == 31) n = 0;
    return n;
}

// Going backwards: the blank leads to 25, 1 to 94, 32 to the blank.
int PreviousChar(int c) {
    int n = c - 1;
    if (n == -1) n = 25;
    if (n == 0) n = 94;
    if (n == 31) n = 0;
    return n;
}

int NameChar(int k) {
    int c = OKRA_Username.At(k);
    return c < 0 || c > 128 ? 0 : c;
}

float SlotX(int k) { return k * 32 + (jscrw / 2 - 32 * 12 * 0.5f); }

// The characters typed since the last update: a printable one fills the cursor slot and moves right (the
// last slot takes every further one), but for the space, whose key is the action that moves right; Backspace
// moves left and blanks that slot (on the first slot, and on a filled last slot, it blanks the cursor's own);
// Delete blanks the cursor slot.
void Typing(int& cursor) {
    for (int ch = lumen::input::GetChar(); ch != 0; ch = lumen::input::GetChar()) {
        if (ch > kSpace && ch <= kLastPrintable) {
            OKRA_Username.At(cursor) = ch - kSpace;
            if (cursor < kNameSlots - 1) cursor += 1;
        } else if (ch == kBackspaceChar) {
            bool fullLast = cursor == kNameSlots - 1 && NameChar(cursor) != 0;
            if (cursor > 0 && !fullLast) cursor -= 1;
            OKRA_Username.At(cursor) = 0;
        } else if (ch == kDeleteChar) {
            OKRA_Username.At(cursor) = 0;
        } else {
            continue;
        }
        PlaySFX(98, -1, 1, 0);
    }
}

// A press on a slot's square makes it the cursor slot before anything is drawn.
void PointAtSlot(int& cursor) {
    if (mdAll <= 0) return;
    int pressed = -1;
    for (int k = 0; k < kNameSlots; ++k) {
        float y = static_cast<float>(jscrh / 2) - (cursor == k ? 8 : 0);
        if (MouseIn(SlotX(k) - 16, y - 16, 30, 30)) pressed = k;
    }
    if (pressed >= 0) cursor = pressed;
}

// One line under the name on how to enter it (a pad cycles letters with its stick or d-pad as the arrow
// keys do, and finishes with the button the Finish corner shows).
void HelpLine() {
    SetCol(255, 255, 255, 0.85f);
    FitText(static_cast<float>(jscrw / 2), static_cast<float>(jscrh / 2 + 100),
            String("Type a name    Up/Down: letter    Return: done"), 0.5f, jscrw - 48.0f);
    ResetDraw();
}

bool AnyHeld(std::initializer_list<int> controls) {
    for (int c : controls) {
        if (PlayKey(c, -2)) return true;
    }
    return false;
}

}  // namespace

void EnterName(int b) {
    DBG_FRAME("okra.EnterName", b);
    ScreenBackdrop(b);
    if (!AnyHeld({10, 11, 12, 13, 20, 0, 3, 5, 8})) kdis.At(0) = 0;
    SetSize(1.25f);
    Centred(static_cast<float>(jscrw / 2), static_cast<float>(jscrh / 2 - 128), String("Enter Your Name"));

    // The cursor slot is shared with the options screen's scroll target: outside the name it counts as 0.
    int& cursor = OKRA_MenuPos.At(kCursorSlot);
    if (cursor < 0 || cursor >= kNameSlots) cursor = 0;
    Typing(cursor);
    PointAtSlot(cursor);
    bool nextArrow = false, previousArrow = false;
    for (int k = 0; k < kNameSlots; ++k) {
        float y = static_cast<float>(jscrh / 2);
        float x = SlotX(k);
        SetCol(180, 100, 0, 0.5f);
        SetSize(1);
        bool atCursor = cursor == k;
        if (atCursor) {
            y -= 8;
            SetCol(100, 200, 100, 0.75f);
        }
        Rect(x - 16, y - 16, 30, 30);
        SetCol(255, 255, 255, 1);
        DrawImg(OKRA_Font, x + 8, y - 8, NameChar(k));
        if (!atCursor) continue;
        SetRot(90);
        Centred(x, y - 60, String(">"));
        Centred(x, y + 60, String("<"));
        if (kdis.At(0) == 0 && MouseIn_Centered(x - 8, y - 60, 64, 40)) nextArrow = true;
        if (kdis.At(0) == 0 && MouseIn_Centered(x - 8, y + 60, 64, 40)) previousArrow = true;
        SetRot(0);
    }

    int& countdown = kdis.At(kRepeatCountdown);
    int& delay = kdis.At(kRepeatDelay);
    if (countdown > 0) countdown -= 1;
    bool next = PlayKey(0, -2) || nextArrow, previous = PlayKey(8, -2) || previousArrow;
    if (!next && !previous) {
        countdown = 0;
        delay = 30;
    }
    for (bool forwards : {false, true}) {
        if (countdown != 0 || !(forwards ? next : previous)) continue;
        int c = NameChar(cursor);
        OKRA_Username.At(cursor) = forwards ? NextChar(c) : PreviousChar(c);
        countdown = delay;
        delay = delay - 15 < 2 ? 2 : delay - 15;
        PlaySFX(98, -1, 1, 0);
    }

    if (kdis.At(0) == 0 && PlayKey(3, -2)) {
        cursor -= 1;
        PlaySFX(98, -1, 1, 0);
        kdis.At(0) = 1;
    }
    if (kdis.At(0) == 0 && PlayKey(5, -2)) {
        cursor += 1;
        PlaySFX(98, -1, 1, 0);
        kdis.At(0) = 1;
    }
    if (kdis.At(0) == 0 && PlayKey(11, -2)) {
        OKRA_Username.At(cursor) = 0;
        if (cursor > 0) cursor -= 1;
        PlaySFX(98, -1, 1, 0);
        kdis.At(0) = 1;
    }
    if (kdis.At(0) == 0 && PlayKey(10, -2) && !lumen::input::KeyDown(kReturnKey)) {
        int c = NameChar(cursor);
        if (cursor < kNameSlots - 1) cursor += 1;
        PlaySFX(98, -1, 1, 0);
        kdis.At(0) = 1;
        if (OKRA_Username.At(cursor) == 0) OKRA_Username.At(cursor) = c;
    }
    if (cursor < 0) cursor = kNameSlots - 1;
    if (cursor >= kNameSlots) cursor = 0;

    HelpLine();
    SetSize(0.75f);
    bool finish = Button(90, 48, 38, 11) && mdAll > 0;
    KeyPadMouse = Millisecs() % 2000 <= 999 ? 1 : 0;
    SetSize(0.5f);
    Centred(48, 84, String("Finish"));
    SetSize(0.5f);
    const char16_t buttonI[] = {kButtonEscape, u'I', 0};
    Centred(48, 66, String(buttonI));

    if (kdis.At(0) == 0 &&
        (finish || PlayKey(13, -2) || PlayKey(20, -2) || lumen::input::KeyDown(kReturnKey))) {
        OKRA_ForceSend = 1;
        OKRA_OptCred = 0;
        PlaySFX(99, -1, 1, 0);
        LockKeys();
        Save();
    }
}

}  // namespace okra
