// The proving game: MyGame with a session (game/replay.h) wrapped around each update, and run proofs
// recorded or played around it (game/proofplay.h): the recorder writes a proof of every run; the player
// puts a proof's run in place of the next one. The latest game made takes every clock seed the framework
// draws, so the recorder sees each seed and the player can give its own. A watcher, when there is one,
// decides how many of those updates run in each real one.
#pragma once

#include "game/mygame.h"
#include "game/proofplay.h"
#include "game/replay.h"
#include "game/watching.h"

namespace replay {

class ReplayGame : public MyGame {
public:
    explicit ReplayGame(Session* session, proof::Recorder* recorder = nullptr,
                        proof::Player* player = nullptr);
    void OnUpdate() override;
    void OnRender() override;
    int ClockSeed(int seed);
    // While the session or the proof plays back (not recording, not yet handed over).
    bool Watching() const;

    Session* session;
    proof::Recorder* recorder;
    proof::Player* player;
    // Set when a person watches: their pause, speed and full screen act around the recorded updates.
    watching::Watcher* watcher = nullptr;

private:
    void Step();
    bool watched = false;
};

}  // namespace replay
