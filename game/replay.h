// Recording and replaying a session: the input a game update sees (keys with their hit counts, typed
// characters, mouse, touches, joystick axes), the window size and every clock seed the framework draws,
// written as text lines "UPDATE what values...". Replaying the lines into the same build gives the same
// game, update for update, because the game's randomness all comes from those seeds.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game/mygame.h"
#include "lumen/input.h"

namespace replay {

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
    void Write(const char* format, ...);

    std::FILE* out = nullptr;
    bool playing = false;
    int update = 0;
    int lastUpdate = -1;
    int width = 0, height = 0;
    InputState last;
    std::map<int, std::vector<std::string>> lines;  // recorded changes by update, in order
    std::map<int, std::vector<int>> seeds;
    std::map<int, size_t> seedsUsed;
};

// The game with a session wrapped around each update.
class ReplayGame : public MyGame {
public:
    explicit ReplayGame(Session* session) : session(session) {}
    void OnUpdate() override;

    Session* session;
};

}  // namespace replay
