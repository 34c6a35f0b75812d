// Turns one device's raw axes and buttons into the engine's two sticks per pad (x, y, z each) and 32
// button slots, by the layout the device's shape selects. Never reads past what the device reports.
// Vertical stick values are positive upwards for every device.
#pragma once

#include "runtime/vesper.h"

constexpr int NxMaxJoysticks = 4;
constexpr int NxJoystickSlots = 32;

void MapJoystick(const float* axes, int axisCount, const unsigned char* buttons, int buttonCount,
                 Array<float> joyx, Array<float> joyy, Array<float> joyz, Array<bool> slots);

// A device the window system knows as a gamepad, in its standard form: the element order of
// GLFWgamepadstate (buttons A, B, X, Y, shoulders, Back, Start, Guide, thumbs, d-pad up, right, down,
// left; axes left x, y, right x, y, left and right trigger), sticks down-positive, triggers -1 released.
struct NxGamepadState {
    unsigned char buttons[15];
    float axes[6];
};

// A gamepad presented as the 5-axis, 14-button pad whose slots the framework's button numbers assume:
// A, B, X, Y in slots 0 to 3, shoulders 4 and 5, Back 6, Start 7, d-pad left, up, right, down in 8 to
// 11, thumbs 12 and 13; triggers as z of each stick from 0 (released) to 1.
void MapGamepad(const NxGamepadState& state, Array<float> joyx, Array<float> joyy, Array<float> joyz,
                Array<bool> slots);
