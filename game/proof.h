// Run proofs: one run of the game as text that a fresh process can play again (game/PROOF.md has the
// grammar; its head and bounds are the contract in exchange/proof.h, which the server reads too). A proof
// is outside input: Parse checks the bounds and every value's range before anything reaches the game,
// and refuses with a one-line reason.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/proof.h"
#include "game/inputlines.h"
#include "game/layout.h"
#include "game/mygame.h"
#include "okra/controls.h"

namespace proof {

// The game's version as proofs name it.
std::string Build();

// A shot in flight: its record and the floats state, x, y, vx, vy, facing (layout's kShot fields).
constexpr int kShotFields = layout::kShotDir + 1;
struct Bullet {
    int record;
    float v[kShotFields];
};
// A monster record the run's reset keeps, all its floats.
struct Monster {
    int record;
    float v[layout::kObjSize];
};

// What a run inherits from the session before it (game/PROOF.md, "What a run inherits").
struct Inherited {
    int maxSpawn = 0;
    std::vector<Bullet> bullets;
    std::vector<Monster> monsters;
    std::vector<std::pair<int, int>> settings, menu;  // slot, value: those not 0
    std::vector<int> kdis, mdis;                      // all okra::kLatches, or none when all are 0
    float analog[okra::kCtlBlocks][2] = {};
    int padCX = 0, padCY = 0, wx = 0, wy = 0, sx = 0, sy = 0;
    float padX = 0, padY = 0;
    std::vector<int> joyOff;

    // The state of the game now, as a run that starts now inherits it.
    static Inherited Capture(const MyGame& game);
    void ApplyTo(MyGame* game) const;
};

struct Proof : Header {
    Inherited state;
    std::vector<inputlines::Event> events;  // view, input and seeds, by update
};

// Reads a proof. False with a one-line reason when it is not one or breaks a bound.
bool Parse(std::string_view text, Proof* proof, std::string* error);
std::string Write(const Proof& proof);

}  // namespace proof
