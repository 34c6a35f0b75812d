// The input device: key states and hit counts, the hit and character queues, mouse and touch 0 mirroring
// each other, pointer releases held back until an update has seen the press, and joystick polling at
// the start of each update.
#include "lumen/input.h"

#include "host/nxgame.h"

namespace lumen::input {

// The module functions at the end of this file call through this reference without checking it, so
// SetInputDevice must run before any of them.
Global<Ref<InputDevice>> device;

void JoyState::mark() {
    Object::mark();
    gc_mark_q(joyx);
    gc_mark_q(joyy);
    gc_mark_q(joyz);
    gc_mark_q(buttons);
}

InputDevice::InputDevice() {
    // Every port gets its JoyState here, so BeginUpdate, ReleaseJoysticks, JoyX and JoyY can index
    // _joyStates without null checks.
    for (int i = 0; i < kJoysticks; ++i) _joyStates.At(i) = new JoyState;
}

void InputDevice::mark() {
    Object::mark();
    gc_mark_q(_keyDown);
    gc_mark_q(_keyHit);
    gc_mark_q(_keyHitQueue);
    gc_mark_q(_charQueue);
    gc_mark_q(_touchX);
    gc_mark_q(_touchY);
    gc_mark_q(_joyStates);
    gc_mark_q(_releaseAfterUpdate);
}

namespace {
// Only these keys, mouse buttons and the kTouches touch keys, ever get a delayed release; keyboard
// and joystick keys go up at once.
bool IsPointer(int key) {
    return (key >= NxKey::MouseLeft && key <= NxKey::MouseMiddle) ||
           (key >= NxKey::Touch0 && key < NxKey::Touch0 + InputDevice::kTouches);
}
}  // namespace

// A pointer pressed since the last update ended (its hit still counted) stays down through the next one.
void InputDevice::Release(int key) {
    if (IsPointer(key) && _keyHit[key] > 0) {
        _releaseAfterUpdate[key] = true;
    } else {
        // Other keys, and pointers whose press an update has already seen, go up now. A key tapped
        // between two updates still reports its hit but never reads as down.
        _keyDown[key] = false;
    }
}

void InputDevice::PutKeyHit(int key) {
    // An overflowing press is dropped from both _keyHit and the queue. EndUpdate only zeroes hits
    // of queued keys, so a hit counted without a queue entry would never be cleared.
    if (_keyHitPut == _keyHitQueue.Length()) return;  // more distinct presses than one update keeps
    _keyHit[key] += 1;
    _keyHitQueue[_keyHitPut++] = key;
}

void InputDevice::KeyEvent(int event, int data) {
    switch (event) {
        case NxGameEvent::KeyDown:
            if (_releaseAfterUpdate.At(data)) {  // pressed again before an update: simply held
                _releaseAfterUpdate[data] = false;
                // Mouse left and touch 0 mirror each other, so both pending releases are cancelled
                // together.
                if (data == NxKey::MouseLeft) _releaseAfterUpdate[NxKey::Touch0] = false;
                if (data == NxKey::Touch0) _releaseAfterUpdate[NxKey::MouseLeft] = false;
                return;
            }
            if (_keyDown.At(data)) return;  // auto-repeat
            _keyDown[data] = true;
            PutKeyHit(data);
            // Mirroring calls PutKeyHit directly rather than KeyEvent, which avoids recursion. One
            // left click sets both keys down, takes two queue slots and gives each a hit count of
            // 1.
            if (data == NxKey::MouseLeft) {
                _keyDown[NxKey::Touch0] = true;
                PutKeyHit(NxKey::Touch0);
            } else if (data == NxKey::Touch0) {
                _keyDown[NxKey::MouseLeft] = true;
                PutKeyHit(NxKey::MouseLeft);
            }
            break;
        case NxGameEvent::KeyUp:
            // An up for a key that is not down, or a second up while a release is already pending,
            // is ignored.
            if (!_keyDown.At(data) || _releaseAfterUpdate[data]) return;
            Release(data);
            // Both mirrored keys got their hits from the same press, so Release defers them both
            // or neither.
            if (data == NxKey::MouseLeft) Release(NxKey::Touch0);
            if (data == NxKey::Touch0) Release(NxKey::MouseLeft);
            break;
        case NxGameEvent::KeyChar:
            // Characters beyond kChars (32) in one update are dropped.
            if (_charPut < _charQueue.Length()) _charQueue[_charPut++] = data;
            break;
    }
}

void InputDevice::Position(int touch, float x, float y) {
    _touchX.At(touch) = x;
    _touchY.At(touch) = y;
    // Touch 0 also moves the mouse position, the positional half of the mouse/touch 0 mirror.
    if (touch == 0) {
        _mouseX = x;
        _mouseY = y;
    }
}

void InputDevice::MouseEvent(int event, int data, float x, float y) {
    switch (event) {
        case NxGameEvent::MouseDown:
            KeyEvent(NxGameEvent::KeyDown, NxKey::MouseLeft + data);
            // Position is taken on press and move only; a release leaves the last position in
            // place.
            Position(0, x, y);
            break;
        case NxGameEvent::MouseUp:
            KeyEvent(NxGameEvent::KeyUp, NxKey::MouseLeft + data);
            break;
        case NxGameEvent::MouseMove:
            Position(0, x, y);
            break;
    }
}

void InputDevice::TouchEvent(int event, int data, float x, float y) {
    switch (event) {
        case NxGameEvent::TouchDown:
            KeyEvent(NxGameEvent::KeyDown, NxKey::Touch0 + data);
            // data selects both the touch key and the position slot. Only touch 0's position
            // reaches the mouse.
            Position(data, x, y);
            break;
        case NxGameEvent::TouchUp:
            KeyEvent(NxGameEvent::KeyUp, NxKey::Touch0 + data);
            break;
        case NxGameEvent::TouchMove:
            Position(data, x, y);
            break;
    }
}

void InputDevice::MotionEvent(int event, int, float x, float y, float z) {
    // Only accelerometer events are used, and their data argument is ignored.
    if (event != NxGameEvent::MotionAccel) return;
    _accelX = x, _accelY = y, _accelZ = z;
}

void InputDevice::BeginUpdate() {
    DBG_FRAME("InputDevice.BeginUpdate", this);
    NxGame* host = NxGame::Game();
    for (int unit = 0; unit < kJoysticks; ++unit) {
        JoyState* joy = _joyStates[unit];
        // PollJoystick fills this port's arrays in place. A failed poll stops polling, and this
        // port and all later ones are cleared.
        if (!host->PollJoystick(unit, joy->joyx, joy->joyy, joy->joyz, joy->buttons)) {
            ReleaseJoysticks(unit);
            break;
        }
        for (int b = 0; b < 32; ++b) {
            // 32 keys per port. For example, unit 1 button 3 gives Joystick0 + 35.
            int key = NxKey::Joystick0 + 32 * unit + b;
            if (joy->buttons[b]) {
                // Only an up-to-down change counts a hit; a held button is not queued again.
                if (!_keyDown[key]) {
                    _keyDown[key] = true;
                    PutKeyHit(key);
                }
            } else {
                // Joystick buttons have no delayed release; a press and release between two polls
                // is never seen.
                _keyDown[key] = false;
            }
        }
    }
}

// The ports from `first` on are not polled this update (gone, or after a gone one): nothing of theirs
// may stay held or deflected.
void InputDevice::ReleaseJoysticks(int first) {
    for (int unit = first; unit < kJoysticks; ++unit) {
        JoyState* joy = _joyStates[unit];
        // Each axis array has two entries, one per stick index, and all are zeroed.
        for (int i = 0; i < joy->joyx.Length(); ++i) joy->joyx[i] = joy->joyy[i] = joy->joyz[i] = 0;
        for (int b = 0; b < 32; ++b) {
            joy->buttons[b] = false;
            // Hits already counted this update stay until EndUpdate.
            _keyDown[NxKey::Joystick0 + 32 * unit + b] = false;
        }
    }
}

void InputDevice::EndUpdate() {
    // Only queued keys can have nonzero hits, so walking the queue clears them all without
    // scanning kKeys. Delayed pointer releases take effect here, after one update has read the key
    // as down.
    for (int i = 0; i < _keyHitPut; ++i) {
        int key = _keyHitQueue[i];
        _keyHit[key] = 0;
        if (_releaseAfterUpdate[key]) {
            _releaseAfterUpdate[key] = false;
            _keyDown[key] = false;
        }
    }
    _keyHitPut = 0;
    // Characters not read this update are discarded.
    _charGet = 0;
    _charPut = 0;
}

// Key 0 and out-of-range keys read as up.
bool InputDevice::KeyDown(int key) { return key > 0 && key < kKeys && _keyDown[key]; }

int InputDevice::KeyHit(int key) { return key > 0 && key < kKeys ? _keyHit[key] : 0; }

// Each call consumes one character; 0 means none are left.
int InputDevice::GetChar() { return _charGet < _charPut ? _charQueue[_charGet++] : 0; }

float InputDevice::TouchX(int index) { return index >= 0 && index < kTouches ? _touchX[index] : 0; }

float InputDevice::TouchY(int index) { return index >= 0 && index < kTouches ? _touchY[index] : 0; }

float InputDevice::JoyX(int index, int unit) { return _joyStates.At(unit)->joyx.At(index); }

float InputDevice::JoyY(int index, int unit) { return _joyStates.At(unit)->joyy.At(index); }

// ---- module functions ------------------------------------------------------------------------------------

int SetInputDevice(InputDevice* dev) {
    // Always returns 0.
    device = dev;
    return 0;
}

bool KeyDown(int key) { return device->KeyDown(key); }
int KeyHit(int key) { return device->KeyHit(key); }
int GetChar() { return device->GetChar(); }
// Button 0 is MouseLeft; higher buttons follow it in the key space.
bool MouseDown(int button) { return KeyDown(NxKey::MouseLeft + button); }
float MouseX() { return device->MouseX(); }
float MouseY() { return device->MouseY(); }
bool TouchDown(int index) { return KeyDown(NxKey::Touch0 + index); }
float TouchX(int index) { return device->TouchX(index); }
float TouchY(int index) { return device->TouchY(index); }
bool JoyDown(int button, int unit) { return KeyDown(NxKey::Joystick0 | unit << 5 | button); }
float JoyX(int index, int unit) { return device->JoyX(index, unit); }
float JoyY(int index, int unit) { return device->JoyY(index, unit); }

}  // namespace lumen::input
