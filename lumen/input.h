// The input module: InputDevice turns host input events into the state a game polls once per update.
// Mouse buttons, touches and joystick buttons share the keyboard's key space (0..511); hit counts and
// typed characters live for exactly one update. A pointer (mouse button or touch) pressed and released
// between two updates reads as down for the next update, so a quick click is never lost.
#pragma once

#include "host/keys.h"
#include "runtime/vesper.h"

namespace lumen::input {

class JoyState : public Object {
public:
    void mark() override;
    Array<float> joyx = Array<float>(2), joyy = Array<float>(2), joyz = Array<float>(2);
    Array<bool> buttons = Array<bool>(32);
};

class InputDevice : public Object {
public:
    static constexpr int kKeys = NxKey::Count;
    static constexpr int kHitQueue = 33;
    static constexpr int kChars = 32;
    static constexpr int kTouches = 32;
    static constexpr int kJoysticks = 4;

    InputDevice();
    void mark() override;

    void KeyEvent(int event, int data);
    void MouseEvent(int event, int data, float x, float y);
    void TouchEvent(int event, int data, float x, float y);
    void MotionEvent(int event, int data, float x, float y, float z);
    void BeginUpdate();
    void EndUpdate();

    bool KeyDown(int key);
    int KeyHit(int key);
    int GetChar();  // the next character typed this update, or 0
    float MouseX() { return _mouseX; }
    float MouseY() { return _mouseY; }
    float TouchX(int index);
    float TouchY(int index);
    float JoyX(int index, int unit);
    float JoyY(int index, int unit);
    float AccelX() { return _accelX; }
    float AccelY() { return _accelY; }
    float AccelZ() { return _accelZ; }

    Array<bool> _keyDown = Array<bool>(kKeys);
    Array<int> _keyHit = Array<int>(kKeys);
    Array<int> _keyHitQueue = Array<int>(kHitQueue);
    int _keyHitPut = 0;
    Array<int> _charQueue = Array<int>(kChars);
    int _charPut = 0, _charGet = 0;
    float _mouseX = 0, _mouseY = 0;
    Array<float> _touchX = Array<float>(kTouches), _touchY = Array<float>(kTouches);
    float _accelX = 0, _accelY = 0, _accelZ = 0;
    Array<Ref<JoyState>> _joyStates = Array<Ref<JoyState>>(kJoysticks);
    // Pointer keys released before any update saw them down: they go up when the next update ends.
    Array<bool> _releaseAfterUpdate = Array<bool>(kKeys);

private:
    void PutKeyHit(int key);
    void Release(int key);
    void ReleaseJoysticks(int first);
    void Position(int touch, float x, float y);
};

extern Global<Ref<InputDevice>> device;

int SetInputDevice(InputDevice* dev);
bool KeyDown(int key);
int KeyHit(int key);
int GetChar();
bool MouseDown(int button);
float MouseX();
float MouseY();
bool TouchDown(int index);
float TouchX(int index);
float TouchY(int index);
bool JoyDown(int button, int unit = 0);
float JoyX(int index = 0, int unit = 0);
float JoyY(int index = 0, int unit = 0);

}  // namespace lumen::input
