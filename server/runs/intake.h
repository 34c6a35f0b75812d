// Taking in a posted run proof: the rules it meets before it is stored, and the machinery that applies
// them. A proof is refused when its sender is over the request rate, when its header cannot be read
// (400 with the reason), when it would be refused as a score send (game, user id date, ceiling), and
// when it brings a new player past its sender's daily new-id quota; else it is stored, queued, and the
// pool is woken. The HTTP layer only hands proofs over and answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "exchange/proof.h"
#include "server/limits.h"

namespace scores {

class Metrics;
class RateLimiter;
class RunDesk;
class RunStore;
class Scoreboard;
class VerifierPool;

// What became of a posted proof.
struct IntakeAnswer {
    Refusal refusal = Refusal::None;  // None: stored as run `id`
    std::string reason;               // with Malformed: what is wrong with the proof
    int64_t id = 0;
};

// The rules that need no database: a header read as the verifier reads it, and the checks a score send
// gets. Refusal::None with `header` set, or the refusal.
IntakeAnswer CheckProof(std::string_view text, const Limits& limits, int64_t now, proof::Header& header);

// The rules on the store, on the desk's thread: a player the game has not seen takes one of the sender's
// new ids (`takeNewId`, false when its quota is spent); then the proof is stored.
IntakeAnswer StoreProof(RunStore& store, const proof::Header& header, std::string_view text,
                        const std::string& client, int64_t now,
                        const std::function<bool(const std::string&)>& takeNewId);

class Intake {
public:
    // `pool` may be null (no verifiers here: proofs wait).
    Intake(RateLimiter& limiter, Scoreboard& board, RunDesk& desk, VerifierPool* pool);

    // Takes the proof `text` that `client` posted; `done` gets the answer, at once or from the desk's
    // thread.
    void Take(std::string text, const std::string& client, std::function<void(IntakeAnswer)> done);

private:
    RateLimiter& limiter_;
    Scoreboard& board_;
    Metrics& metrics_;
    RunDesk& desk_;
    VerifierPool* pool_;
};

}  // namespace scores
