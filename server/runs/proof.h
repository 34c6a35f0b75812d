// Run proofs as the server sees them: it reads only the header (who played, which board, what score is
// claimed), through the contract the verifier reads it with (exchange/proof.h), and leaves the rest to
// the verifier, whose verdict line it reads back with the same contract. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/proof.h"
#include "server/protocol.h"

namespace scores {

constexpr std::string_view kRunsPath = "/runs";

struct ProofHeader {
    int game = 0;
    int gameType = 0;  // 1..3, as on the boards (the proof counts difficulties from 0)
    std::string userId;
    std::string name;  // padded with blanks to the 13 characters the game sends
    std::string build;
    int64_t score = 0, awards = 0;  // claimed
    bool operator==(const ProofHeader&) const = default;
};

// Reads the header of a proof. On failure `reason` holds a one-line explanation.
bool ParseProofHeader(std::string_view proof, ProofHeader& out, std::string& reason);

// The header as a score send, for the checks a send gets (game, user id date, ceiling).
Submission AsSubmission(const ProofHeader& header);

}  // namespace scores
