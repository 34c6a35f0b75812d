// The proving game: MyGame with a session (game/replay.h) wrapped around each update, and run proofs
// recorded or played around it (game/proofplay.h): the recorder writes a proof of every run; the player
// puts a proof's run in place of the next one. The latest game made takes every clock seed the framework
// draws, so the recorder sees each seed and the player can give its own.
#pragma once

#include "game/mygame.h"
#include "game/proofplay.h"
#include "game/replay.h"

namespace replay {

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
