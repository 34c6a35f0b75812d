// Name entry: 13 character slots in OKRA_Username, typed on the keyboard or each cycled through the
// font's characters by the up and down controls or the arrows around the cursor slot; Finish saves and
// closes the screen. While it is open the keys that type are text, not controls (controls.cpp).
// Typing replaces the name rather than overwriting it: the untouched default empties at the first key,
// and a typed name ends where the typing ended (the old rest is shown faint until then).
#include "okra/nameentry.h"

#include "lumen/input.h"
#include "okra/okra.h"

namespace okra {

namespace {

constexpr int kNameSlots = 13;
constexpr int kCursorSlot = 47;  // OKRA_MenuPos: the name-entry cursor
// OKRA_MenuPos: 0 until something is typed; then 1 + the slot after the furthest one typed or cycled
// into (Backspace at the end of the text takes it back). Finishing cuts the name there and clears it.
constexpr int kTypedEnd = 13;
constexpr int kRepeatCountdown = 1;  // kdis: updates until a held control repeats
constexpr int kRepeatDelay = 2;      // kdis: the next repeat delay: 30, 15, then 2
constexpr int kReturnKey = 13, kSpaceKey = 32;
constexpr float kTailAlpha = 0.3f;  // the old rest of a name being typed over
// The Finish corner: its button, and under the button's picture its word and the key that finishes.
constexpr float kFinishX = 48, kFinishButtonY = 38, kFinishWordY = 96, kFinishKeyY = 118;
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

bool Typing() { return OKRA_MenuPos.At(kTypedEnd) > 0; }
int TypedEnd() { return OKRA_MenuPos.At(kTypedEnd) - 1; }
void SetTypedEnd(int end) { OKRA_MenuPos.At(kTypedEnd) = end + 1; }
// Slot k was typed or cycled into: the typed name reaches at least past it.
void Edited(int k) {
    if (Typing() && TypedEnd() <= k) SetTypedEnd(k + 1);
}

// The first typed key on the untouched default starts from an empty field.
void StartTyping(int& cursor) {
    if (Typing()) return;
    SetTypedEnd(0);
    OKRA_LastDevice = kMethodKeyboard;  // typed keys are no controls here, so DoControls did not see them
    if (!UntouchedName()) return;
    for (int k = 0; k < kNameSlots; ++k) OKRA_Username.At(k) = 0;
    cursor = 0;
}

// The characters typed since the last update: a printable one fills the cursor slot and moves right (the
// last slot takes every further one), but for the space, whose key is the action that moves right; Backspace
// moves left and blanks that slot (on the first slot, and on a filled last slot, it blanks the cursor's own);
// Delete blanks the cursor slot.
void TypeCharacters(int& cursor) {
    for (int ch = lumen::input::GetChar(); ch != 0; ch = lumen::input::GetChar()) {
        bool printable = ch > kSpace && ch <= kLastPrintable;
        if (!printable && ch != kBackspaceChar && ch != kDeleteChar) continue;
        StartTyping(cursor);
        if (printable) {
            OKRA_Username.At(cursor) = ch - kSpace;
            Edited(cursor);
            if (cursor < kNameSlots - 1) cursor += 1;
        } else if (ch == kBackspaceChar) {
            bool fullLast = cursor == kNameSlots - 1 && NameChar(cursor) != 0;
            if (cursor > 0 && !fullLast) cursor -= 1;
            OKRA_Username.At(cursor) = 0;
            if (TypedEnd() == cursor + 1) SetTypedEnd(cursor);
        } else {
            OKRA_Username.At(cursor) = 0;
        }
        PlaySFX(98, -1, 1, 0);
    }
}

// A typed name ends where the typing ended: what is left of the old name after it goes.
void CutTypedName() {
    if (!Typing()) return;
    for (int k = TypedEnd(); k < kNameSlots; ++k) OKRA_Username.At(k) = 0;
    OKRA_MenuPos.At(kTypedEnd) = 0;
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

String Glyph(char16_t letter) {
    const char16_t text[] = {kButtonEscape, letter, 0};
    return String(text);
}

// One line under the name on how to enter it, and under the Finish corner the key that finishes, both
// for the device in use: the keyboard types and finishes with Return (its button-4 key types a letter
// here); a pad cycles letters with its d-pad as the arrow keys do and finishes with button 4.
void Hints() {
    int method = KeyPadMouse;
    bool keyboard = OKRA_LastDevice == kMethodKeyboard;
    KeyPadMouse = keyboard ? kMethodKeyboard : kMethodJoypad;  // Text picks key caps or pad buttons by it
    SetCol(255, 255, 255, 0.85f);
    String help = keyboard ? String("Type a name    Up/Down: letter    Return: done")
                           : Glyph(u'W') + Glyph(u'S') + String(" letter    ") + Glyph(u'A') + Glyph(u'D') +
                                 String(" slot    ") + Glyph(u'I') + String(" done");
    FitText(static_cast<float>(jscrw / 2), static_cast<float>(jscrh / 2 + 100), help, 0.5f, jscrw - 48.0f);
    SetCol(255, 255, 255, 1);
    if (keyboard) {
        FitText(kFinishX, kFinishKeyY, String("Return"), 0.5f, 80);
    } else {
        SetSize(0.5f);
        Centred(kFinishX, kFinishKeyY, Glyph(u'I'));
    }
    ResetDraw();
    KeyPadMouse = method;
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
    TypeCharacters(cursor);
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
        SetCol(255, 255, 255, Typing() && k >= TypedEnd() ? kTailAlpha : 1);
        DrawImg(OKRA_Font, x + 8, y - 8, NameChar(k));
        SetCol(255, 255, 255, 1);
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
        Edited(cursor);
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
        // While typing, Space types a blank; otherwise the action copies the character forward.
        bool typedSpace = Typing() && lumen::input::KeyDown(kSpaceKey);
        if (typedSpace) {
            OKRA_Username.At(cursor) = 0;
            Edited(cursor);
        }
        int c = NameChar(cursor);
        if (cursor < kNameSlots - 1) cursor += 1;
        PlaySFX(98, -1, 1, 0);
        kdis.At(0) = 1;
        if (OKRA_Username.At(cursor) == 0 && !typedSpace) OKRA_Username.At(cursor) = c;
    }
    if (cursor < 0) cursor = kNameSlots - 1;
    if (cursor >= kNameSlots) cursor = 0;

    SetSize(0.75f);
    bool finish = Button(90, kFinishX, kFinishButtonY, 11) && mdAll > 0;
    SetSize(0.5f);
    Centred(kFinishX, kFinishWordY, String("Finish"));
    Hints();

    if (kdis.At(0) == 0 &&
        (finish || PlayKey(13, -2) || PlayKey(20, -2) || lumen::input::KeyDown(kReturnKey))) {
        CutTypedName();
        OKRA_ForceSend = 1;
        OKRA_OptCred = 0;
        PlaySFX(99, -1, 1, 0);
        LockKeys();
        Save();
    }
}

}  // namespace okra
