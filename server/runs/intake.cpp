// The intake's rules, then the desk that stores.
#include "server/runs/intake.h"

#include "server/log.h"
#include "server/ratelimit.h"
#include "server/runs/proof.h"
#include "server/runs/rundesk.h"
#include "server/runs/verifierpool.h"
#include "server/scoreboard.h"

namespace scores {
namespace {

// Refusals carry no run id. The reason is filled only where a caller passes one.
IntakeAnswer Answer(Refusal refusal, std::string reason = {}) { return {refusal, std::move(reason), 0}; }

}  // namespace

// The header is read first. A header that cannot be read stops here with the reader's reason.
// Otherwise it is moved into header and checked as a score send would be, so header is set even
// when that check refuses.
IntakeAnswer CheckProof(std::string_view text, const Limits& limits, int64_t now, proof::Header& header) {
    auto read = ReadProofHeader(text);
    if (!read) return Answer(Refusal::Malformed, read.Error());
    header = std::move(*read);
    return Answer(CheckSubmission(limits, AsSubmission(header), now));
}

IntakeAnswer StoreProof(RunStore& store, const proof::Header& header, std::string_view text,
                        const std::string& client, int64_t now,
                        const std::function<bool(const std::string&)>& takeNewId) {
    // A storage error is logged, throttled, and not passed back to the sender: the answer carries
    // no reason.
    auto unstored = [](const std::string& error) {
        LogThrottled("proof", "cannot store a run proof: " + error);
        return Answer(Refusal::Storage);
    };
    auto known = store.KnownPlayer(header.game, header.userId);
    if (!known) return unstored(known.Error());
    // Only a player the store has never seen uses up the sender's new-id quota. Known players are
    // never counted against it.
    if (!*known && !takeNewId(client)) return Answer(Refusal::NewIds);
    auto id = store.Add(header, text, client, now);
    if (!id) return unstored(id.Error());
    return {Refusal::None, "", *id};
}

Intake::Intake(RateLimiter& limiter, Scoreboard& board, RunDesk& desk, VerifierPool* pool)
    : limiter_(limiter), board_(board), metrics_(board.GetMetrics()), desk_(desk), pool_(pool) {}

// The rate limit, the header read and the send checks run on the caller's thread. Only the store
// work goes to the desk.
void Intake::Take(std::string text, const std::string& client, std::function<void(IntakeAnswer)> done) {
    // The rate is checked before the text is parsed, so a sender over the rate costs no parsing.
    if (!limiter_.Allow(client)) return done(Answer(Refusal::Rate));
    proof::Header header;
    if (IntakeAnswer checked = CheckProof(text, board_.GetLimits(), UnixNow(), header);
        checked.refusal != Refusal::None)
        return done(std::move(checked));
    // The job owns a copy of everything it uses, because it runs later on the desk's thread, after
    // Take has returned.
    auto job = [this, header, text = std::move(text), client, done](RunStore& store) {
        // The time is taken again here, because the job may run well after the checks above.
        IntakeAnswer answer = StoreProof(store, header, text, client, UnixNow(),
                                         [this](const std::string& c) { return board_.TakeNewId(c); });
        // Only a stored proof is counted and wakes the pool. Without a pool the proof just waits
        // in the queue.
        if (answer.refusal == Refusal::None) {
            metrics_.ProofReceived();
            if (pool_) pool_->Wake();
        }
        done(std::move(answer));
    };
    // A full or stopped desk answers Busy on the caller's thread, and the job is dropped without
    // running.
    if (!desk_.Post(std::move(job))) done(Answer(Refusal::Busy));
}

}  // namespace scores
