// Recording and replaying a session: the input a game update sees (keys with their hit counts, typed
// characters, mouse, touches, joystick axes), the window size and every clock seed the framework draws,
// written as text lines "UPDATE what values...". Replaying the lines into the same build gives the same
// game, update for update, because the game's randomness all comes from those seeds. A recording is
// outside input: every value is range-checked when read, and its size and length are capped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "game/mygame.h"
#include "lumen/input.h"

namespace proof {
class Recorder;
class Player;
}  // namespace proof

namespace replay {

// The most a recording may hold: 32 MiB of text and six hours of updates at 60 a second.
constexpr size_t kMaxRecordingBytes = size_t{32} << 20;
constexpr int kMaxRecordingUpdates = 6 * 60 * 60 * 60;
constexpr size_t kMaxLineBytes = 512;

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

// One line after the first: a change that takes effect before update `update`.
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
// Appends the events that turn `before` into `now` before update `update`, in the recording's order.
void AppendChanges(const InputState& before, const InputState& now, int update, std::vector<Event>* out);
// Puts an input event (key, char, mouse, touch, joy) into `state`.
void ApplyEvent(const Event& event, InputState* state);
// The next line of `text` from `*at` (without its "\n" and a "\r" before it); false at the end.
bool NextLine(std::string_view text, size_t* at, std::string_view* line);
// Reads a whole regular file of at most `limit` bytes. False with the reason otherwise.
bool ReadBounded(const std::string& path, size_t limit, const char* what, std::string* text,
                 std::string* error);

class Session {
public:
    // Writes to `path` from the first update on. False (with the reason) when the file cannot be made.
    bool Record(const std::string& path, std::string* error);
    // Reads a whole recording. False (with the reason and its line) when the text is not one.
    bool Play(const std::string& path, std::string* error);
    bool Parse(const std::string& text, std::string* error);

    bool Recording() const { return out != nullptr; }
    bool Playing() const { return playing; }
    bool Finished() const { return playing && update > lastUpdate; }
    int Update() const { return update; }
    int Width() const { return width; }
    int Height() const { return height; }

    // At the start of every game update: records what changed, or puts the recorded input in place.
    void BeforeUpdate(lumen::input::InputDevice* device, int deviceWidth, int deviceHeight);
    void AfterUpdate() { ++update; }
    // The seed for a clock-seeded draw: the recorded one when playing (the clock's otherwise), written
    // down when recording.
    int ClockSeed(int clock);

    ~Session();

private:
    void Write(const Event& event);

    std::FILE* out = nullptr;
    bool playing = false;
    int update = 0;
    int lastUpdate = -1;
    int width = 0, height = 0;
    InputState last;
    std::vector<Event> events;  // recorded changes by update, in order
    std::vector<Event> seeds;
    size_t nextEvent = 0, nextSeed = 0;
};

// The game with a session wrapped around each update, and run proofs recorded or played around it:
// the recorder writes a proof of every run; the player puts a proof's run in place of the next one.
// The latest game made takes every clock seed the framework draws.
class ReplayGame : public MyGame {
public:
    explicit ReplayGame(Session* session, proof::Recorder* recorder = nullptr,
                        proof::Player* player = nullptr);
    void OnUpdate() override;
    int ClockSeed(int seed);

    Session* session;
    proof::Recorder* recorder;
    proof::Player* player;
};

}  // namespace replay
