// Event lines hold the input as the device has it: an update's whole state is the state before it with
// its lines applied. Fields are read with the run-proof contract's field reader, so recordings and proofs
// take numbers alike.
#include "game/inputlines.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <limits>

#include "exchange/proof.h"

namespace inputlines {

namespace {

using lumen::input::InputDevice;

// The joystick values sit in one flat array of kJoysticks * kSticks * kAxes floats, at (unit *
// kSticks + stick) * kAxes; unit 1, stick 0 starts at index 6.
constexpr int kSticks = 2, kAxes = 3;
constexpr int kJoyValues = InputDevice::kJoysticks * kSticks * kAxes;
constexpr int kMaxWindow = 16384;              // a window side in pixels
constexpr int kMinView = 16, kMaxView = 4096;  // a side of the virtual screen
constexpr float kMaxScale = 4096;
constexpr float kMaxPosition = 1e6f;  // pointer and finger positions in window pixels
constexpr int kMaxHits = 255;
// The highest Unicode code point, the same bound the character error message writes in decimal.
constexpr int kMaxChar = 0x10FFFF;

// Each kind's word and its fields in order, in the order of Event::Kind: 'i' is a, b, c in turn, 'f' is
// x, y, z.
struct Name {
    const char* word;
    const char* fields;
};
// ParseEvent turns a word's index in this table into an Event::Kind and FormatEvent indexes the
// table by kind, so the entries must keep the enum's order; the static_assert checks only the
// count.
constexpr Name kNames[] = {{"size", "ii"},  {"view", "iif"},  {"key", "iii"},   {"char", "i"},
                           {"mouse", "ff"}, {"touch", "iff"}, {"joy", "iifff"}, {"seed", "i"}};
static_assert(std::size(kNames) == Event::kSeed + 1);

bool In(int v, int low, int high) { return v >= low && v <= high; }
// Both ends are inclusive; a NaN fails both comparisons and so is never in range.
bool In(float v, float low, float high) { return v >= low && v <= high; }

// Any int, and any finite float: each kind's ranges are checked after the line is read, with its rule.
bool AnyInt(proof::Fields& f, int* value) { return f.Int(value, INT_MIN, INT_MAX); }
bool AnyFloat(proof::Fields& f, float* value) {
    return f.Float(value, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max());
}

}  // namespace

// The vectors take the device's array sizes so Capture and ApplyTo can copy index for index; chars
// starts empty.
InputState::InputState()
    : down(InputDevice::kKeys),
      hits(InputDevice::kKeys),
      touchX(InputDevice::kTouches),
      touchY(InputDevice::kTouches),
      joy(kJoyValues) {}

InputState InputState::Capture(InputDevice* device) {
    InputState s;
    for (int k = 0; k < InputDevice::kKeys; ++k) {
        s.down[k] = device->_keyDown[k];
        s.hits[k] = device->_keyHit[k];
    }
    // Only the queue's unread span, _charGet up to _charPut, becomes this update's characters.
    for (int i = device->_charGet; i < device->_charPut; ++i) s.chars.push_back(device->_charQueue[i]);
    s.mouseX = device->_mouseX;
    s.mouseY = device->_mouseY;
    for (int t = 0; t < InputDevice::kTouches; ++t) {
        s.touchX[t] = device->_touchX[t];
        s.touchY[t] = device->_touchY[t];
    }
    for (int u = 0; u < InputDevice::kJoysticks; ++u) {
        lumen::input::JoyState* j = device->_joyStates[u];
        for (int stick = 0; stick < kSticks; ++stick) {
            float* v = &s.joy[(u * kSticks + stick) * kAxes];
            v[0] = j->joyx[stick], v[1] = j->joyy[stick], v[2] = j->joyz[stick];
        }
    }
    return s;
}

void InputState::ApplyTo(InputDevice* device) const {
    // What the host delivered this update is replaced whole: hits through the queue that clears them.
    device->EndUpdate();
    for (int k = 0; k < InputDevice::kKeys; ++k) {
        device->_keyDown[k] = down[k];
        // A hit is queued only while the hit queue has room; after it fills, later keys still take
        // their down state but lose their hits.
        if (hits[k] > 0 && device->_keyHitPut < device->_keyHitQueue.Length()) {
            device->_keyHit[k] = hits[k];
            device->_keyHitQueue[device->_keyHitPut++] = k;
        }
    }
    for (int c : chars) {
        // Characters beyond the queue's capacity are dropped.
        if (device->_charPut < device->_charQueue.Length()) device->_charQueue[device->_charPut++] = c;
    }
    device->_mouseX = mouseX;
    device->_mouseY = mouseY;
    for (int t = 0; t < InputDevice::kTouches; ++t) {
        device->_touchX[t] = touchX[t];
        device->_touchY[t] = touchY[t];
    }
    for (int u = 0; u < InputDevice::kJoysticks; ++u) {
        lumen::input::JoyState* j = device->_joyStates[u];
        for (int stick = 0; stick < kSticks; ++stick) {
            const float* v = &joy[(u * kSticks + stick) * kAxes];
            j->joyx[stick] = v[0], j->joyy[stick] = v[1], j->joyz[stick] = v[2];
        }
    }
}

bool ParseEvent(std::string_view line, int updateLimit, unsigned allowed, Event* e, std::string* error) {
    proof::Fields f(line);
    std::string_view what;
    *e = Event();
    auto fail = [&](const std::string& why) {
        *error = why;
        return false;
    };
    // Every line starts with its update number and then a kind word.
    if (!AnyInt(f, &e->update) || !f.Word(&what)) return fail("cannot read \"" + std::string(line) + "\"");
    const Name* name =
        std::find_if(std::begin(kNames), std::end(kNames), [&](const Name& n) { return what == n.word; });
    // An unknown word gives the index one past the last kind; `read` is then false, so that value
    // is never stored in the event.
    auto kind = static_cast<Event::Kind>(name - std::begin(kNames));
    // `allowed` is a bit mask by kind: 1 << kKey | 1 << kMouse, that is 4 | 16 = 20, admits only
    // key and mouse lines.
    bool read = name != std::end(kNames) && (allowed & 1u << kind);
    if (read) {
        e->kind = kind;
        int* ints[] = {&e->a, &e->b, &e->c};
        float* floats[] = {&e->x, &e->y, &e->z};
        int i = 0, x = 0;
        // The kind's field letters drive the reads: "joy" is "iifff", filling a (unit), b (stick),
        // then x, y, z; a failed read ends the loop with `read` false.
        for (const char* t = name->fields; *t && read; ++t)
            read = *t == 'i' ? AnyInt(f, ints[i++]) : AnyFloat(f, floats[x++]);
    }
    // Trailing values after the kind's fields, and negative updates, make the line unreadable.
    if (!read || !f.AtEnd() || e->update < 0) return fail("cannot read \"" + std::string(line) + "\"");
    std::string quoted = "\"" + std::string(line) + "\": ";
    // With updateLimit 100, an update of 100 fails with "the update must be 0..99".
    if (e->update >= updateLimit) {
        return fail(quoted + "the update must be 0.." + std::to_string(updateLimit - 1));
    }
    switch (e->kind) {
        case Event::kSize:
            if (!In(e->a, 1, kMaxWindow) || !In(e->b, 1, kMaxWindow)) {
                return fail(quoted + "a window side must be 1.." + std::to_string(kMaxWindow) + " pixels");
            }
            break;
        case Event::kView:
            if (!In(e->a, kMinView, kMaxView) || !In(e->b, kMinView, kMaxView) ||
                !(e->x > 0 && e->x <= kMaxScale)) {
                return fail(quoted + "the view must be " + std::to_string(kMinView) + ".." +
                            std::to_string(kMaxView) + " on each side with a scale above 0 and at most " +
                            std::to_string(int(kMaxScale)));
            }
            break;
        case Event::kKey:
            if (!In(e->a, 0, InputDevice::kKeys - 1) || !In(e->b, 0, 1) || !In(e->c, 0, kMaxHits)) {
                return fail(quoted + "a key must be 0.." + std::to_string(InputDevice::kKeys - 1) +
                            ", held 0 or 1, hit 0.." + std::to_string(kMaxHits) + " times");
            }
            break;
        case Event::kChar:
            // Code 0 is refused, so a character is never zero.
            if (!In(e->a, 1, kMaxChar)) return fail(quoted + "a character must be 1..1114111");
            break;
        case Event::kMouse:
            if (!In(e->x, -kMaxPosition, kMaxPosition) || !In(e->y, -kMaxPosition, kMaxPosition)) {
                return fail(quoted + "a position must be within a million pixels");
            }
            break;
        case Event::kTouch:
            if (!In(e->a, 0, InputDevice::kTouches - 1) || !In(e->x, -kMaxPosition, kMaxPosition) ||
                !In(e->y, -kMaxPosition, kMaxPosition)) {
                return fail(quoted + "a finger must be 0.." + std::to_string(InputDevice::kTouches - 1) +
                            " within a million pixels");
            }
            break;
        case Event::kJoy:
            if (!In(e->a, 0, InputDevice::kJoysticks - 1) || !In(e->b, 0, kSticks - 1) ||
                !In(e->x, -1.0f, 1.0f) || !In(e->y, -1.0f, 1.0f) || !In(e->z, -1.0f, 1.0f)) {
                return fail(quoted + "a joystick must be 0.." + std::to_string(InputDevice::kJoysticks - 1) +
                            ", its stick 0 or 1, its axes -1..1");
            }
            break;
        // Any int is a seed, so there is no range to check.
        case Event::kSeed:
            break;
    }
    return true;
}

// Writes the fields in the same letter order ParseEvent reads them, so a key event on update 12
// becomes "12 key 30 1 1" and reads back to the same event.
std::string FormatEvent(const Event& e) {
    const Name& name = kNames[e.kind];
    const int ints[] = {e.a, e.b, e.c};
    const float floats[] = {e.x, e.y, e.z};
    std::string text = std::to_string(e.update) + " " + name.word;
    int i = 0, x = 0;
    for (const char* t = name.fields; *t; ++t)
        text += " " + (*t == 'i' ? std::to_string(ints[i++]) : FormatFloat(floats[x++]));
    return text;
}

std::string FormatFloat(float value) {
    char text[32];
    // Nine significant digits give back the same float when read: 0.1f is written "0.100000001".
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Keys, mouse, touches and joysticks emit an event only when they differ from `before`; each of
// `now`'s characters always emits one, since characters belong to a single update.
void AppendChanges(const InputState& before, const InputState& now, int update, std::vector<Event>* out) {
    auto add = [&](Event::Kind kind, int a, int b, int c, float x, float y, float z) {
        out->push_back({update, kind, a, b, c, x, y, z});
    };
    for (int k = 0; k < InputDevice::kKeys; ++k) {
        if (now.down[k] != before.down[k] || now.hits[k] != before.hits[k]) {
            // One key event carries both the held state and the hit count, so either change writes
            // both.
            add(Event::kKey, k, now.down[k] ? 1 : 0, now.hits[k], 0, 0, 0);
        }
    }
    for (int c : now.chars) add(Event::kChar, c, 0, 0, 0, 0, 0);
    if (now.mouseX != before.mouseX || now.mouseY != before.mouseY) {
        add(Event::kMouse, 0, 0, 0, now.mouseX, now.mouseY, 0);
    }
    for (int t = 0; t < InputDevice::kTouches; ++t) {
        if (now.touchX[t] != before.touchX[t] || now.touchY[t] != before.touchY[t]) {
            add(Event::kTouch, t, 0, 0, now.touchX[t], now.touchY[t], 0);
        }
    }
    for (int v = 0; v < kJoyValues; v += kAxes) {
        const float* n = &now.joy[v];
        const float* b = &before.joy[v];
        if (n[0] != b[0] || n[1] != b[1] || n[2] != b[2]) {
            // The value index gives back the unit and stick: v = 9 is unit 9 / 6 = 1, stick 9 / 3
            // % 2 = 1.
            add(Event::kJoy, v / (kSticks * kAxes), v / kAxes % kSticks, 0, n[0], n[1], n[2]);
        }
    }
}

// Indexes the state's arrays with the event's fields unchecked, so only events that passed
// ParseEvent's range checks or came from AppendChanges belong here; size, view and seed change
// nothing.
void ApplyEvent(const Event& e, InputState* s) {
    switch (e.kind) {
        case Event::kKey:
            // The hit count replaces the previous one rather than adding to it.
            s->down[e.a] = e.b != 0, s->hits[e.a] = e.c;
            break;
        case Event::kChar:
            // Characters accumulate in order; nothing here clears the list between updates.
            s->chars.push_back(e.a);
            break;
        case Event::kMouse:
            s->mouseX = e.x, s->mouseY = e.y;
            break;
        case Event::kTouch:
            s->touchX[e.a] = e.x, s->touchY[e.a] = e.y;
            break;
        case Event::kJoy: {
            float* v = &s->joy[(e.a * kSticks + e.b) * kAxes];
            v[0] = e.x, v[1] = e.y, v[2] = e.z;
            break;
        }
        default:
            break;
    }
}

}  // namespace inputlines
