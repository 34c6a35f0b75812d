// The run verifier's engine: plays a proof on the headless host (no window, no OpenGL, no data files, no
// saved state) through the game's own update code and compares the result with the proof's claim.
// The runtime must be started (gc_init1, gc_init2); each call makes the game afresh.
#pragma once

#include <string_view>

#include "exchange/proof.h"

namespace proof {

// Plays `text` and judges it (the Verdict and its line are the contract in exchange/proof.h).
Verdict Verify(std::string_view text);

}  // namespace proof
