// Run proofs as the server sees them: it reads only the header (who played, which board, what score is
// claimed) and leaves the rest to the verifier, whose one-line verdict it reads back. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/protocol.h"

namespace scores {

constexpr std::size_t kMaxProofBytes = 4 * 1024 * 1024;
constexpr std::string_view kProofVersionLine = "cratecrawl-proof 1";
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

// What the verifier said about one proof: its line "PROOF score S awards A updates U verified" or
// "... rejected REASON".
struct VerifierLine {
    bool verified = false;
    int64_t score = 0, awards = 0, updates = 0;
    std::string reason;
};
// Reads the verifier's output: its last line of that form; false when there is none.
bool ParseVerifierLine(std::string_view output, VerifierLine& out);

}  // namespace scores
