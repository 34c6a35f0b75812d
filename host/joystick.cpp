// The pad layouts. Axis entries hold a source index in the low 4 bits and a kind above it; 999 ends a
// map. A 5-axis, 14-button device is the first layout; every other device the second; a device the
// window system maps as a gamepad the third, over the gamepad's standard elements.
#include "host/joystick.h"

namespace {

// Ends the axis and button lists of a layout; every loop over a layout stops at it, so it never
// has to be decoded as an index and a kind.
constexpr int kEnd = 999;
// A kind sits above the low 4 bits, so a source index can only be 0 to 15; kButton in an axis
// entry turns a button into an axis value of 1 or 0.
constexpr int kAxis = 0x00, kHalfUp = 0x10, kHalfDown = 0x20, kNegated = 0x40, kButton = 0x80;

// The six axis entries give the values v = 0..5, where v 0 to 2 are x, y and z of the first stick
// and 3 to 5 those of the second; buttons[i] names the device button for slot i.
struct Layout {
    int axes[7];
    int buttons[15];
};

// First stick from axes 0, 1 (negated) and 2; second stick x from axis 4, y from axis 3 negated, z
// from axis 2 negated. Slot 8 reads button 13.
constexpr Layout kLayoutA = {
    {kAxis | 0, kNegated | 1, kAxis | 2, kAxis | 4, kNegated | 3, kNegated | 2, kEnd},
    {0, 1, 2, 3, 4, 5, 6, 7, 13, 10, 11, 12, 8, 9, kEnd}};
// Here each stick's z is a button read as 0 or 1: button 6 for the first stick, button 7 for the
// second.
constexpr Layout kLayoutB = {
    {kAxis | 0, kNegated | 1, kButton | 6, kAxis | 2, kNegated | 3, kButton | 7, kEnd},
    {1, 2, 0, 3, 4, 5, 8, 9, 15, 12, 13, 14, 10, 11, kEnd}};

// Gamepad elements (GLFW's numbering).
constexpr int kPadA = 0, kPadB = 1, kPadX = 2, kPadY = 3, kPadLeftBumper = 4, kPadRightBumper = 5,
              kPadBack = 6, kPadStart = 7, kPadLeftThumb = 9, kPadRightThumb = 10, kPadUp = 11,
              kPadRight = 12, kPadDown = 13, kPadLeft = 14;
constexpr int kPadLeftX = 0, kPadLeftY = 1, kPadRightX = 2, kPadRightY = 3, kPadLeftTrigger = 4,
              kPadRightTrigger = 5;
// kHalfUp maps a trigger's -1 (released) to 0 and 1 to 1. Slots 8 to 11 take d-pad left, up,
// right, down.
constexpr Layout kLayoutGamepad = {
    {kAxis | kPadLeftX, kNegated | kPadLeftY, kHalfUp | kPadLeftTrigger, kAxis | kPadRightX,
     kNegated | kPadRightY, kHalfUp | kPadRightTrigger, kEnd},
    {kPadA, kPadB, kPadX, kPadY, kPadLeftBumper, kPadRightBumper, kPadBack, kPadStart, kPadLeft, kPadUp,
     kPadRight, kPadDown, kPadLeftThumb, kPadRightThumb, kEnd}};

void ApplyLayout(const Layout& layout, const float* axes, int axisCount, const unsigned char* buttons,
                 int buttonCount, Array<float> joyx, Array<float> joyy, Array<float> joyz,
                 Array<bool> slots) {
    // An index past what the device reports reads as 0, so a device with fewer axes than the
    // layout names gets a resting value there.
    auto axis = [&](int i) { return i < axisCount ? axes[i] : 0.0f; };
    auto pressed = [&](int i) {
        if (i < 0) i += buttonCount;  // a negative entry counts from the end
        return i >= 0 && i < buttonCount && buttons[i] != 0;
    };

    float values[6] = {};
    for (int v = 0; v < 6 && layout.axes[v] != kEnd; ++v) {
        int index = layout.axes[v] & 0xF;
        // An entry whose kind is none of the five leaves its value at 0.
        switch (layout.axes[v] & ~0xF) {
            case kAxis:
                values[v] = axis(index);
                break;
            case kHalfUp:
                // Example: an axis at -1 gives (−1 + 1) / 2 = 0, one at 0 gives 0.5.
                values[v] = (axis(index) + 1) / 2;
                break;
            case kHalfDown:
                values[v] = (1 - axis(index)) / 2;
                break;
            case kNegated:
                values[v] = -axis(index);
                break;
            case kButton:
                values[v] = pressed(index) ? 1.0f : 0.0f;
                break;
        }
    }
    Array<float>* sticks[3] = {&joyx, &joyy, &joyz};
    // v % 3 picks x, y or z and v / 3 picks the stick, so values[4] goes to joyy[1]; a stick array
    // too short for that element is left unwritten.
    for (int v = 0; v < 6; ++v) {
        Array<float>& out = *sticks[v % 3];
        if (v / 3 < out.Length()) out[v / 3] = values[v];
    }

    // Every slot is cleared first, so slots past the layout's fourteen (and past a short button
    // list) read as not pressed.
    for (bool& slot : slots) slot = false;
    for (int i = 0; i < slots.Length() && layout.buttons[i] != kEnd; ++i)
        slots[i] = pressed(layout.buttons[i]);
}

}  // namespace

void MapJoystick(const float* axes, int axisCount, const unsigned char* buttons, int buttonCount,
                 Array<float> joyx, Array<float> joyy, Array<float> joyz, Array<bool> slots) {
    // Only the exact 5-axis, 14-button shape gets kLayoutA; any other count, larger or smaller,
    // gets kLayoutB.
    const Layout& layout = axisCount == 5 && buttonCount == 14 ? kLayoutA : kLayoutB;
    ApplyLayout(layout, axes, axisCount, buttons, buttonCount, joyx, joyy, joyz, slots);
}

void MapGamepad(const NxGamepadState& state, Array<float> joyx, Array<float> joyy, Array<float> joyz,
                Array<bool> slots) {
    // The gamepad state always holds 6 axes and 15 buttons, so these counts match its arrays.
    ApplyLayout(kLayoutGamepad, state.axes, 6, state.buttons, 15, joyx, joyy, joyz, slots);
}
