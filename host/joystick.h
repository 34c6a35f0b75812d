// Turns one device's raw axes and buttons into the engine's two sticks per pad (x, y, z each) and 32
// button slots, by the layout the device's shape selects. Never reads past what the device reports.
#pragma once

#include "runtime/vesper.h"

constexpr int NxMaxJoysticks = 4;
constexpr int NxJoystickSlots = 32;

void MapJoystick(const float* axes, int axisCount, const unsigned char* buttons, int buttonCount, Array<float> joyx,
                 Array<float> joyy, Array<float> joyz, Array<bool> slots);
