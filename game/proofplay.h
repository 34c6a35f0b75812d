// Recording and playing run proofs around the game's updates (the proving game, game/replaygame.h, calls
// both). A run is the updates from the one that leaves the menu for the dungeon (GotoGame) to the one that
// returns to the menu (GotoMenu); the recorder writes one proof per run, the player puts a proof's run in
// place of the next run the game starts and hands the controls back after it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/proof.h"

namespace proof {

class Recorder {
public:
    // Called with every run that reaches the menu again (runs past the bounds get no proof).
    std::function<void(const Proof&)> onFinished;

    void BeforeUpdate(MyGame* game, lumen::input::InputDevice* device);
    void AfterUpdate(MyGame* game);
    void ClockSeed(int seed);
    bool Running() const { return running; }

private:
    bool running = false;
    int update = 0, startMode = 0;
    int viewW = 0, viewH = 0;
    float viewScale = 0;
    Proof proof;
    inputlines::InputState last;
};

class Player {
public:
    bool Load(std::string_view text, std::string* error) { return Parse(text, &proof, error); }

    void BeforeUpdate(MyGame* game, lumen::input::InputDevice* device);
    void AfterUpdate(MyGame* game);
    int ClockSeed(int clock);
    // While the proof's run plays.
    bool Active() const { return started && !done; }
    bool Done() const { return done; }
    int Update() const { return update; }
    // Once done: what the run did against what the proof says. Empty when the proof's rules held.
    std::string Problem() const { return problem; }

    Proof proof;

private:
    void Finish(const std::string& why);

    bool started = false, done = false;
    int update = 0, startMode = 0;
    size_t nextEvent = 0, nextSeed = 0;
    int viewW = 0, viewH = 0;
    float viewScale = 1;
    inputlines::InputState input;
    std::string problem;
    // The player's own boards, settings and sending, put back after the proof's run.
    std::vector<int> scores, settings;
    int allowName = 0;
};

}  // namespace proof
