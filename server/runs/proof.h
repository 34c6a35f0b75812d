// Run proofs as the server sees them: it reads only the header (who played, which board, what score is
// claimed), through the contract the verifier reads it with (exchange/proof.h), and leaves the rest to
// the verifier. The boards count difficulties from 1 and keep names blank-padded, as the game sends
// them; the functions below give those values of a header. Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "exchange/proof.h"
#include "server/protocol.h"
#include "server/runs/result.h"

namespace scores {

constexpr std::string_view kRunsPath = "/runs";

// Reads the header of a proof: the contract's rules, and the score exchange's own rule on user ids.
Result<proof::Header> ReadProofHeader(std::string_view text);

// The board's difficulty, 1..3.
int GameType(const proof::Header& header);
// The name padded with blanks to the 13 characters the game sends.
std::string PaddedName(const proof::Header& header);
// The header as a score send, for the checks a send gets (game, user id date, ceiling).
Submission AsSubmission(const proof::Header& header);

}  // namespace scores
