// The run verifier's engine: plays a proof on the headless host (no window, no OpenGL, no data files, no
// saved state) through the game's own update code and compares the result with the proof's claim.
// The runtime must be started (gc_init1, gc_init2); each call makes the game afresh.
#pragma once

#include <string>
#include <string_view>

namespace proof {

struct Verdict {
    long long score = 0, awards = 0;  // as recomputed; 0 when the proof could not be read
    int updates = 0;
    bool verified = false;
    std::string reason;  // one line, when rejected
};

Verdict Verify(std::string_view text);
// The verdict as cratecrawl-verify prints it for the proof named `name`.
std::string VerdictLine(const std::string& name, const Verdict& verdict);

}  // namespace proof
