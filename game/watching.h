// Watching a recorded session or a run proof in the game. The watcher's keys (P or Space pause, Tab
// cycles 1x/2x/4x, F11 full screen) are read and taken out of the device before any recorded update
// runs, so none of them reaches the recorded input; pausing runs no update and 2x or 4x runs two or four
// recorded updates in one real one. The banner is drawn at render, after the recorded draw list.
#pragma once

#include <string>

#include "exchange/proof.h"
#include "host/keys.h"
#include "lumen/input.h"
#include "okra/state.h"

namespace watching {

constexpr int kKeyPause = 'P', kKeyPauseToo = NxKey::Space, kKeySpeed = NxKey::Tab;
constexpr int kPadPause = NxKey::Joystick0 + 7;  // the first pad's Start button
constexpr int kSpeeds[] = {1, 2, 4};
constexpr int kEndUpdates = 240;  // how long the end message stays: four seconds at 60 updates

class Watcher {
public:
    // What the banner says of the file: the proof's player and difficulty, or a recorded session.
    void Describe(const proof::Header& run);
    void DescribeSession() { who = "Recorded session"; }

    // At the start of each real update: the recorded updates to run now. While the recording plays
    // (`playing`) the watcher's keys are taken out of the device first.
    int Steps(lumen::input::InputDevice* device, bool playing);
    // Once, when the recording is over; `score` is what the watched run scored, or negative for a session.
    void Ended(long long score);
    // Adds the banner to the frame the render is about to show (the caller puts Bufferup back after the
    // render); no game state changes.
    void Render(bool playing);
    // After each render: the virtual screen it fitted to the window. A proof puts its own back before
    // each update, so the banner is laid out across this one, the screen it is shown on.
    void Fitted(int width, int height) { screenW = width, screenH = height; }

    bool Paused() const { return paused; }
    int Speed() const { return kSpeeds[speed]; }
    // The banner's lines, as drawn.
    std::string Title() const;
    std::string Keys() const;
    const std::string& Ending() const { return ending; }

private:
    std::string who, ending;
    bool paused = false;
    int speed = 0;
    int endLeft = 0;
    int screenW = 0, screenH = 0;
};

}  // namespace watching
