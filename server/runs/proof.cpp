// A proof's header as the boards use it.
#include "server/runs/proof.h"

namespace scores {

bool ParseProofHeader(std::string_view text, ProofHeader& out, std::string& reason) {
    proof::Header h;
    std::size_t at = 0;
    int lines = 0;
    if (!proof::ReadHeader(text, &h, &at, &lines, &reason)) return false;
    // The score exchange's own rule on ids (a real date and time), as a score send gets it.
    if (!PlausibleUserId(h.userId)) {
        reason = "implausible user id";
        return false;
    }
    out.game = h.game;
    out.gameType = h.difficulty + 1;
    out.userId = h.userId;
    // The boards keep names padded, as the game sends them.
    out.name = h.name + std::string(proof::kMaxNameLength - h.name.size(), ' ');
    out.build = h.build;
    out.score = h.score;
    out.awards = h.awards;
    return true;
}

Submission AsSubmission(const ProofHeader& header) {
    Submission s;
    s.game = header.game;
    s.userId = header.userId;
    s.name = header.name;
    s.version = 1;
    s.best[header.gameType - 1] = BestRun{header.score, header.awards};
    return s;
}

}  // namespace scores
