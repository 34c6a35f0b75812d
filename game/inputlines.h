// The input an update reads and the event lines that carry it, "UPDATE what values...": the grammar that
// session recordings and run proofs share (game/PROOF.md). Event lines are outside input: ParseEvent
// range-checks every value, so an event it gives can index the input device's arrays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lumen/input.h"

namespace inputlines {

// What one update reads from the input device.
struct InputState {
    std::vector<bool> down;
    std::vector<int> hits;
    std::vector<int> chars;
    float mouseX = 0, mouseY = 0;
    std::vector<float> touchX, touchY;
    std::vector<float> joy;  // per unit: x, y, z of stick 0 then of stick 1

    InputState();
    static InputState Capture(lumen::input::InputDevice* device);
    void ApplyTo(lumen::input::InputDevice* device) const;
};

// One event line: a change that takes effect before update `update`.
struct Event {
    enum Kind : uint8_t { kSize, kView, kKey, kChar, kMouse, kTouch, kJoy, kSeed };
    int update = 0;
    Kind kind = kKey;
    int a = 0, b = 0, c = 0;    // size/view: width, height; key: key, down, hits; char: code; touch: finger;
                                // joy: unit, stick; seed: the seed
    float x = 0, y = 0, z = 0;  // view: scale; mouse, touch, joy: the position or axes
};

// Reads one event line. Updates must be below `updateLimit`; `allowed` holds the kinds the text may use
// (1 << kind). False with a one-line reason when the line is not an event or a value is out of range.
bool ParseEvent(std::string_view line, int updateLimit, unsigned allowed, Event* event, std::string* error);
std::string FormatEvent(const Event& event);
// A float as the lines write it: C's %.9g, enough digits to give back the same float.
std::string FormatFloat(float value);
// Appends the events that turn `before` into `now` before update `update`, in the recording's order.
void AppendChanges(const InputState& before, const InputState& now, int update, std::vector<Event>* out);
// Puts an input event (key, char, mouse, touch, joy) into `state`.
void ApplyEvent(const Event& event, InputState* state);

}  // namespace inputlines
