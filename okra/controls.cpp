// okra controls. SamplePointer and DoControls run once per update from UpdateWorld, in that order; the
// analogue offsets 21 and 22 and the drag pad carry over between updates, everything else is rebuilt.
// Thresholds compare in single precision: a stick at exactly 0.3 passes the dead zone but sets no flag.
#include "okra/controls.h"

#include "lumen/input.h"
#include "okra/options.h"
#include "okra/screen.h"
#include "okra/state.h"
#include "std/math.h"

namespace okra {

using namespace lumen::input;

int OKRA_AllowMouseControl, OKRA_MixControls, KeyPadMouse, OKRA_LastDevice;
Global<Array<float>> OKRA_Control, OKRA_Touch;
Global<Array<int>> kdis, mdis, Joy_Disable;
int mdAll, mx, my, mPadcx, mPadcy;
float mPadx, mPady;
int mwx, msx, mwy, msy;

namespace {
constexpr int kControlLength = kCtlBlock * kCtlBlocks;
constexpr int kTouchLength = 128, kFingers = 10, kPointer = 100;
constexpr int kNoCentre = -100;  // mPadcx, mwx: no drag in progress
constexpr float kPadReach = 64;  // virtual pixels from the press point to full deflection
constexpr int kPadDrag = 8;      // how far the centre follows a pointer beyond the reach, per update
constexpr float kOuyaFinger = -100;
constexpr float kDeadZone = 0.3f;  // sticks, digital flags and the right stick
constexpr float kKeyRamp = 0.4f, kKeyRelease = 0.25f;
constexpr int kDirections[] = {kCtlUp, kCtlLeft, kCtlRight, kCtlDown};
constexpr int kFirstButton = kCtlButton1, kButtons = 6;

// Keyboard bindings, each list ended by 0.
constexpr int kKeysUp[] = {38, 87, 104, 0}, kKeysDown[] = {40, 83, 98, 101, 0};
constexpr int kKeysLeft[] = {37, 65, 100, 0}, kKeysRight[] = {39, 68, 102, 0};
constexpr int kKeysButton[kButtons][5] = {{90, 74, 32, 13, 0}, {88, 75, 17, 0}, {67, 76, 16, 0},
                                          {86, 73, 0},         {66, 85, 0},     {78, 79, 0}};
constexpr int kKeysBack[] = {27, 192, 46, 8, 0};
// Joystick bindings (button numbers of the input module).
constexpr int kJoyUp = 9, kJoyDown = 11, kJoyLeft = 8, kJoyRight = 10;
constexpr int kJoyBack[] = {6, 7, 14};

float& Slot(int block, int offset) { return OKRA_Control.At(block * kCtlBlock + offset); }

// While the name entry is open the keys that type or edit text belong to the name: of the keyboard's
// controls only the cursor keys, Enter, Escape and Space stay (Space moves on to the next slot, which
// after the typed text is a space; recorded sessions rely on it).
constexpr int kNameEntryScreen = 3;
constexpr int kKeyEnter = 13, kKeyEscape = 27, kKeySpace = 32, kFirstCursorKey = 37, kLastCursorKey = 40;
bool TypesText(int key) {
    return OKRA_OptCred == kNameEntryScreen && key != kKeyEnter && key != kKeyEscape && key != kKeySpace &&
           !(key >= kFirstCursorKey && key <= kLastCursorKey);
}

float AnyKey(const int* keys) {
    for (; *keys; ++keys)
        if (KeyDown(*keys) && !TypesText(*keys)) return 1;
    return 0;
}

float Abs(float v) { return lumen::math::Abs(v); }

// Offsets 21 or 22: release toward 0, the held keys' ramp, clamp.
void Smooth(int block, int offset, float minus, float plus, float stick) {
    float& v = Slot(block, offset);
    if (minus == 0 && plus == 0 && stick == 0) {
        if (v > 0) v = v > kKeyRelease ? v - kKeyRelease : 0;
        if (v < 0) v = v < -kKeyRelease ? v + kKeyRelease : 0;
    }
    if (minus != 0) v -= kKeyRamp;
    if (plus != 0) v += kKeyRamp;
    if (v < -1) v = -1;
    if (v > 1) v = 1;
}

bool BlockIsQuiet(int block) {
    for (int d : kDirections)
        if (Slot(block, d) != 0) return false;
    for (int b = 0; b < kButtons; ++b)
        if (Slot(block, kFirstButton + b) != 0) return false;
    for (int o : {kCtlBack, kCtlAnalogX, kCtlAnalogY, kCtlRightX, kCtlRightY})
        if (Slot(block, o) != 0) return false;
    return true;
}

// A direction, a button or back held (the analogue axes ease back for a while after a release).
bool BlockPressed(int block) {
    for (int o = kCtlUp; o <= kCtlBack; ++o)
        if (Slot(block, o) != 0) return true;
    return false;
}

void ReadBlock(int block) {
    for (int d : kDirections) Slot(block, d) = 0;
    for (int b = 0; b < kButtons; ++b) Slot(block, kFirstButton + b) = 0;
    Slot(block, kCtlBack) = Slot(block, kCtlRightX) = Slot(block, kCtlRightY) = 0;

    float dx = 0, dy = 0;
    float up, down, left, right;
    if (block == 0) {
        up = AnyKey(kKeysUp), down = AnyKey(kKeysDown), left = AnyKey(kKeysLeft), right = AnyKey(kKeysRight);
        for (int b = 0; b < kButtons; ++b) Slot(block, kFirstButton + b) = AnyKey(kKeysButton[b]);
        Slot(block, kCtlBack) = AnyKey(kKeysBack);
    } else {
        int j = block - 1;
        up = JoyDown(kJoyUp, j), down = JoyDown(kJoyDown, j);
        left = JoyDown(kJoyLeft, j), right = JoyDown(kJoyRight, j);
        for (int b = 0; b < kButtons; ++b) Slot(block, kFirstButton + b) = JoyDown(b, j);
        for (int b : kJoyBack)
            if (JoyDown(b, j)) Slot(block, kCtlBack) = 1;
        float rx = JoyX(1, j), ry = JoyY(1, j);
        if (OKRA_Set.At(kSetInvertRight) == 1) ry = -ry;
        if (Abs(rx) > kDeadZone || Abs(ry) > kDeadZone) {
            Slot(block, kCtlRightX) = rx;
            Slot(block, kCtlRightY) = ry;
        }
        dx = JoyX(0, j), dy = JoyY(0, j);
        if (OKRA_Set.At(kSetInvertLeft) == 1) dy = -dy;
        if (Abs(dx) < kDeadZone && Abs(dy) < kDeadZone) dx = dy = 0;
    }

    Smooth(block, kCtlAnalogX, left, right, dx);
    Smooth(block, kCtlAnalogY, up, down, dy);
    if (Abs(dx) >= kDeadZone || Abs(dy) >= kDeadZone) {
        Slot(block, kCtlAnalogX) = dx;
        Slot(block, kCtlAnalogY) = dy;
    }
    Slot(block, kCtlUp) = up != 0 || dy < -kDeadZone ? 1 : 0;
    Slot(block, kCtlLeft) = left != 0 || dx < -kDeadZone ? 1 : 0;
    Slot(block, kCtlRight) = right != 0 || dx > kDeadZone ? 1 : 0;
    Slot(block, kCtlDown) = down != 0 || dy > kDeadZone ? 1 : 0;

    if (block > 0 && Joy_Disable.At(block - 1) == 1) {
        if (BlockIsQuiet(block)) Joy_Disable.At(block - 1) = 0;
        if (Joy_Disable.At(block - 1) == 1)
            for (int o = 0; o <= kCtlRightY; ++o) Slot(block, o) = 0;
    }
}

// The block of a player number -1..3 (-1 is player 0 while the keyboard is mixed in), or -1.
int PlayerBlock(int fn) {
    if (fn == -1 && OKRA_MixControls == 1) fn = 0;
    return fn >= -1 && fn < kCtlBlocks - 1 ? fn + 1 : -1;
}

void Pad(int m, int& centre, float& deflection) {
    deflection = static_cast<float>(m - centre) / kPadReach;
    if (deflection < -1) {
        deflection = -1;
        centre -= kPadDrag;
    }
    if (deflection > 1) {
        deflection = 1;
        centre += kPadDrag;
    }
}
}  // namespace

void InitControls() {
    OKRA_AllowMouseControl = 1;
    OKRA_MixControls = 1;
    KeyPadMouse = kMethodKeyboard;
    OKRA_LastDevice = kMethodKeyboard;
    OKRA_Control = Array<float>(kControlLength);
    OKRA_Touch = Array<float>(kTouchLength);
    kdis = Array<int>(kLatches);
    mdis = Array<int>(kLatches);
    Joy_Disable = Array<int>(kJoySlots);
    mdAll = mx = my = mPadcx = mPadcy = 0;
    mPadx = mPady = 0;
    mwx = msx = mwy = msy = 0;
}

void SamplePointer() {
    DBG_FRAME("okra.SamplePointer");
    float scale = OKRA_Scale > 0 ? OKRA_Scale : 1;  // no render has fixed the scale yet
    OKRA_Touch.At(kPointer) = MouseDown(0) ? 1 : 0;
    OKRA_Touch.At(kPointer + 1) = MouseX() / scale;
    OKRA_Touch.At(kPointer + 2) = MouseY() / scale;
    bool primary = false;
    for (int i = 0; i < kFingers; ++i) {
        OKRA_Touch.At(10 * i) = 0;
        if (!TouchDown(i)) continue;
        if (isOuya == 1) {
            OKRA_Touch.At(10 * i + 1) = OKRA_Touch.At(10 * i + 2) = kOuyaFinger;
        } else {
            OKRA_Touch.At(10 * i) = 1;
            OKRA_Touch.At(10 * i + 1) = TouchX(i) / scale;
            OKRA_Touch.At(10 * i + 2) = TouchY(i) / scale;
        }
        if (!primary) {
            primary = true;
            OKRA_Touch.At(kPointer) = 1;
            OKRA_Touch.At(kPointer + 1) = OKRA_Touch.At(10 * i + 1);
            OKRA_Touch.At(kPointer + 2) = OKRA_Touch.At(10 * i + 2);
        }
    }
    mdAll = static_cast<int>(OKRA_Touch.At(kPointer));
    mx = static_cast<int>(OKRA_Touch.At(kPointer + 1));
    my = static_cast<int>(OKRA_Touch.At(kPointer + 2));

    if (mdAll >= 1) {
        if (mPadcx == kNoCentre) {
            mPadcx = mx;
            mPadcy = my;
        }
        if (mPadcx >= kNoCentre + 1 && OKRA_AllowMouseControl == 1) {
            Pad(mx, mPadcx, mPadx);
            Pad(my, mPadcy, mPady);
        }
        if (mwx >= kNoCentre + 1) {
            msx = mx - mwx;
            msy = my - mwy;
        }
        mwx = mx;
        mwy = my;
    } else {
        mdis.At(0) = 0;
        mwx = mwy = kNoCentre;
        mPadcx = kNoCentre;
    }
}

void DoControls() {
    DBG_FRAME("okra.DoControls");
    for (int block = 0; block < kCtlBlocks; ++block) ReadBlock(block);
    // Before the keyboard is mixed into the first pad's block; the keyboard wins a tie.
    for (int block = kCtlBlocks - 1; block >= 0; --block) {
        if (BlockPressed(block)) OKRA_LastDevice = block == 0 ? kMethodKeyboard : kMethodJoypad;
    }
    if (OKRA_MixControls != 1) return;
    for (int o = 0; o <= kCtlBack; ++o) Slot(1, o) = Slot(1, o) + Slot(0, o) != 0 ? 1 : 0;
    for (int o = kCtlAnalogX; o < kCtlBlock; ++o)
        if (Slot(0, o) != 0) Slot(1, o) = Slot(0, o);
}

float PlayKey(int fb, int fn) {
    if (fb == 99) fb = kCtlBack;
    if (fn == -3) return Slot(0, fb);
    if (fn == -2) {
        float sum = 0;
        for (int block = 0; block < kCtlBlocks; ++block) sum += Slot(block, fb);
        return sum;
    }
    int block = PlayerBlock(fn);
    return block < 0 ? 0 : Slot(block, fb);
}

float ControlX(int fn, int fs) {
    if (mdAll > 0 && fn <= 0) return mPadx;
    int block = PlayerBlock(fn);
    return block < 0 ? 0 : Slot(block, 10 * fs + kCtlAnalogX);
}

float ControlY(int fn, int fs) {
    if (mdAll > 0 && fn <= 0) return mPady;
    int block = PlayerBlock(fn);
    return block < 0 ? 0 : Slot(block, 10 * fs + kCtlAnalogY);
}

int MouseIn(float fx, float fy, float fw, float fh) {
    for (int i = 0; i < kFingers; ++i) {
        if (OKRA_Touch.At(10 * i) != 1) continue;
        float x = OKRA_Touch.At(10 * i + 1), y = OKRA_Touch.At(10 * i + 2);
        if (x >= fx && x <= fx + fw && y >= fy && y <= fy + fh) return 1;
    }
    return 0;
}

int MouseIn_Centered(float fx, float fy, float fw, float fh) {
    return MouseIn(fx - fw * 0.5f, fy - fh * 0.5f, fw, fh);
}

int MouseIn_Radius(float fx, float fy, float frad) {
    for (int i = 0; i < kFingers; ++i) {
        if (OKRA_Touch.At(10 * i) != 1) continue;
        float dx = OKRA_Touch.At(10 * i + 1) - fx, dy = OKRA_Touch.At(10 * i + 2) - fy;
        if (lumen::math::Sqrt(dx * dx + dy * dy) <= frad) return 1;
    }
    return 0;
}

int Button(int fimage, float fx, float fy, int fframe) {
    DBG_FRAME("okra.Button", fimage, fx, fy, fframe);
    if (fimage < 1 || fimage > 99) return 0;
    DrawImg(fimage, fx, fy, fframe);
    return MouseIn_Centered(fx, fy, OKRA_ImgW.At(fimage) * OKRA_DrawStyle.At(kStyleSizeX),
                            OKRA_ImgH.At(fimage) * OKRA_DrawStyle.At(kStyleSizeY));
}

void LockKeys() {
    for (int i = 0; i < kLatches; ++i) kdis.At(i) = mdis.At(i) = 1;
    // Characters typed so far belong to what was on screen then (the key that opens a screen types one
    // too), not to a screen that opens now.
    while (lumen::input::GetChar() != 0) {
    }
}

void GuessControlMethod() {
    DBG_FRAME("okra.GuessControlMethod");
    KeyPadMouse = kMethodJoypad;
    for (int b = 0; b < 4; ++b)
        if (PlayKey(kFirstButton + b, -3) != 0) KeyPadMouse = kMethodKeyboard;
    if (mdAll != 0) KeyPadMouse = kMethodPointer;
}

}  // namespace okra
