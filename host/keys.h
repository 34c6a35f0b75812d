// The engine's key code space (keyboard, mouse, joystick and window keys share 0..511) and the
// translation of the window system's key numbers (GLFW's) into it.
#pragma once

namespace NxKey {
constexpr int MouseLeft = 1, MouseRight = 2, MouseMiddle = 3;
constexpr int Backspace = 8, Tab = 9, Enter = 13, Escape = 27;
constexpr int Shift = 16, Control = 17, Space = 32;
constexpr int PageUp = 33, PageDown = 34, End = 35, Home = 36;
constexpr int Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45, Delete = 46;
constexpr int F1 = 112;
constexpr int Joystick0 = 256;  // joystick j button slot b is Joystick0 + 32 j + b
constexpr int Touch0 = 384;
constexpr int Back = 416;
constexpr int Close = 432;
constexpr int Count = 512;
}  // namespace NxKey

// Key actions as the window system reports them.
constexpr int NxKeyRelease = 0, NxKeyPress = 1, NxKeyRepeat = 2;
constexpr int NxLastKeyNumber = 348;  // the highest window-system key number

// The engine key code of a window-system key number, or 0 for keys the engine ignores.
int TransKey(int key);
// The character an editing key types (backspace, tab, enter, escape, the cursor block, delete), or 0.
int KeyToChar(int key);
