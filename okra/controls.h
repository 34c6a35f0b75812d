// okra controls: keyboard, four joysticks, mouse and touch turned into one per-update control block
// per player (OKRA_Control), the drag-to-steer pad, region tests and the key latches kdis and mdis.
// Everything is read once per update: SamplePointer, then DoControls, both called by UpdateWorld.
#pragma once

#include "runtime/vesper.h"

namespace okra {

// Control block offsets inside each block of 100 floats of OKRA_Control.
constexpr int kCtlUp = 0, kCtlLeft = 3, kCtlRight = 5, kCtlDown = 8;
constexpr int kCtlButton1 = 10;  // buttons 1..6 are offsets 10..15
constexpr int kCtlBack = 20;
constexpr int kCtlAnalogX = 21, kCtlAnalogY = 22;
constexpr int kCtlRightX = 31, kCtlRightY = 32;
constexpr int kCtlBlock = 100, kCtlBlocks = 5;  // block 0 keyboard, 1..4 joysticks 0..3
constexpr int kLatches = 50;                    // of kdis and of mdis
constexpr int kJoySlots = 10;                   // of Joy_Disable

extern int OKRA_AllowMouseControl;  // 1: the pointer steers as an analogue pad
extern int OKRA_MixControls;        // 1: the keyboard feeds player 0 too
// Control methods, KeyPadMouse's values.
constexpr int kMethodKeyboard = 0, kMethodJoypad = 1, kMethodPointer = 2;

extern int KeyPadMouse;  // last control method: 0 keyboard, 1 joypad, 2 mouse or touch
// For prompts only: the device whose controls were active last, 0 keyboard or 1 joypad (KeyPadMouse's
// values), kept by DoControls; the pointer leaves it as it was.
extern int OKRA_LastDevice;

extern Global<Array<float>> OKRA_Control;  // 500: five blocks of 100
extern Global<Array<float>> OKRA_Touch;    // 128: fingers 0..9 at 10i (down, x, y); pointer at 100..102
extern Global<Array<int>> kdis, mdis;      // 50 each: key and pointer latches
extern Global<Array<int>> Joy_Disable;     // 10: 1 while a joystick is suppressed

extern int mdAll, mx, my, mPadcx, mPadcy;
extern float mPadx, mPady;
extern int mwx, msx, mwy, msy;

void InitControls();

// Samples the mouse and the touches into OKRA_Touch and updates the drag pad.
void SamplePointer();
void DoControls();

float PlayKey(int fb, int fn);
float ControlX(int fn, int fs);
float ControlY(int fn, int fs);
int MouseIn(float fx, float fy, float fw, float fh);
int MouseIn_Centered(float fx, float fy, float fw, float fh);
int MouseIn_Radius(float fx, float fy, float frad);
int Button(int fimage, float fx, float fy, int fframe);
void LockKeys();
void GuessControlMethod();

}  // namespace okra
