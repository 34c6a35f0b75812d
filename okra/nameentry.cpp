// Name entry: 13 character slots in OKRA_Username, each cycled through the font's characters by the
// up and down controls or the arrows around the cursor slot; Finish saves and closes the screen.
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
    bool nextArrow = false, previousArrow = false;
    for (int k = 0; k < kNameSlots; ++k) {
        float y = static_cast<float>(jscrh / 2);
        float x = k * 32 + (jscrw / 2 - 32 * 12 * 0.5f);
        SetCol(180, 100, 0, 0.5f);
        SetSize(1);
        bool atCursor = cursor == k;
        if (atCursor) {
            y -= 8;
            SetCol(100, 200, 100, 0.75f);
        }
        Rect(x - 16, y - 16, 30, 30);
        SetCol(255, 255, 255, 1);
        if (mdAll > 0 && MouseIn(x - 16, y - 16, 30, 30)) cursor = k;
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
