// Recording and replaying a session: the input a game update sees (keys with their hit counts, typed
// characters, mouse, touches, joystick axes), the window size and every clock seed the framework draws,
// written as event lines (game/inputlines.h) after the line "cratecrawl-replay 1". Replaying the lines
// into the same build gives the same game, update for update, because the game's randomness all comes
// from those seeds. A recording is outside input: every value is range-checked when read, and its size
// and length are capped.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "game/inputlines.h"
#include "lumen/input.h"

namespace replay {

// The most a recording may hold: 32 MiB of text and six hours of updates at 60 a second.
constexpr size_t kMaxRecordingBytes = size_t{32} << 20;
constexpr int kMaxRecordingUpdates = 6 * 60 * 60 * 60;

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
    void Write(const inputlines::Event& event);

    std::FILE* out = nullptr;
    bool playing = false;
    int update = 0;
    int lastUpdate = -1;
    int width = 0, height = 0;
    inputlines::InputState last;
    std::vector<inputlines::Event> events;  // recorded changes by update, in order
    std::vector<inputlines::Event> seeds;
    size_t nextEvent = 0, nextSeed = 0;
};

}  // namespace replay
