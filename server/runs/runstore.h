// The run proofs in the database, beside the scores: a queue of proofs with their verdicts, and per game,
// difficulty and player the best verified run (the table verified_scores, which the score storage
// reads for the verified boards). The run store makes and owns these two tables on both backends.
// Proofs are stored zlib-compressed. A worker claims a queued proof for a lease that it renews while
// the verifier runs; a claim whose lease ran out (its instance died) is claimed again, and a verdict
// counts only from the worker that holds the claim, so each proof's verdict is recorded once. Every
// change of a board moves the game's version on, as the score writes do, so every server reloads it.
// Every call that can fail returns a Result (result.h). One object per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/proof.h"
#include "server/runs/result.h"
#include "server/sqllink.h"

namespace scores {

struct RunInfo {
    int64_t id = 0;
    proof::Header header;                // as stored: without its update count (the verdict has the run's)
    std::string state;                   // queued, verifying, verified or rejected
    proof::Verdict verdict;              // of a verified or rejected run
    double seconds = 0;                  // the verification's wall-clock time
    int64_t received = 0, finished = 0;  // Unix seconds
    int64_t claims = 0;                  // times a worker took it up
    std::string claimedBy, client;
    int64_t leaseUntil = 0, proofBytes = 0, storedBytes = 0;
};

// A proof a worker holds: its run and its text as it was sent.
struct ClaimedProof {
    int64_t id = 0;
    std::string text;
};

// One line of a page's board: a player's best (all scores, or verified runs only) and, when a verified
// run backs it, that run.
struct BoardRow {
    std::string userId, name;
    int64_t score = 0, awards = 0, achieved = 0;
    int64_t runId = 0;  // 0: no verified run of this score
};

class RunStore {
public:
    static constexpr int64_t kLeaseSeconds = 10;

    // Makes the tables of the database of `url` (as OpenStorage takes it) where they are missing: the
    // scores' (through the score storage) and the runs'. A server does this once, at its start, before
    // it opens a storage of verified boards, which reads the runs' table verified_scores.
    static Result<> MakeTables(const std::string& url);
    // Opens the database of `url`, whose tables exist. With `waitForDisk` false its commits do not wait
    // for the disk (see OpenSqliteLink): for writes that a power cut may undo safely, such as the
    // verification pool's, whose lost claim or verdict only has the proof verified again.
    static Result<std::unique_ptr<RunStore>> Open(const std::string& url, bool waitForDisk = true);

    // Stores a proof, queued; its run id.
    Result<int64_t> Add(const proof::Header& header, std::string_view proof, const std::string& client,
                        int64_t now);
    // Whether the player has played `game` (has a stored name).
    Result<bool> KnownPlayer(int game, const std::string& userId);

    // Takes the oldest queued proof, or one whose lease ran out, for `worker` until now + kLeaseSeconds;
    // nothing when there is none.
    Result<std::optional<ClaimedProof>> Claim(const std::string& worker, int64_t now);
    Result<> Renew(int64_t id, const std::string& worker, int64_t now);
    // Records the verdict, which took `seconds`, and, for a verified run, its place on the boards,
    // trying again when the database gave up the transaction (a deadlock with another instance). False
    // when the claim had lapsed meanwhile: nothing is recorded then.
    Result<bool> Finish(int64_t id, const std::string& worker, const proof::Verdict& verdict, double seconds,
                        int64_t now);
    // Gives a claimed proof back to the queue (the verifier could not start, or the server stops).
    Result<> Release(int64_t id, const std::string& worker);
    // Queues again every proof being verified (SQLite: one server, which is starting).
    Result<> ReleaseAll();
    Result<int64_t> Waiting();

    // The proof as it was sent; nothing when there is no such run (or, with `verifiedOnly`, no such
    // verified run).
    Result<std::optional<std::string>> Proof(int64_t id, bool verifiedOnly);
    // A board of a page: the first `count` players of `gameType`, hidden entries left out.
    Result<std::vector<BoardRow>> Board(int game, int gameType, int count, bool verifiedOnly);

    // The operator's view: the newest `count` runs (state "" for all), and one run.
    Result<std::vector<RunInfo>> List(const std::string& state, int count);
    Result<std::optional<RunInfo>> Show(int64_t id);
    // Queue a run again / delete it; false when there is no such run.
    Result<bool> Reverify(int64_t id);
    Result<bool> Delete(int64_t id);

private:
    explicit RunStore(std::unique_ptr<SqlLink> link);
    // The link's last error, after the transaction it was in (if any) is given up.
    Failure Fail();
    // Inside a transaction: the player's entry on the verified board becomes their best verified run (or
    // goes), and the game's version moves on.
    bool Rebuild(int game, int gameType, const std::string& userId);
    Result<bool> TryFinish(int64_t id, const std::string& worker, const proof::Verdict& verdict,
                           double seconds, int64_t now);
    // Reverify and Delete: `sql` changes the run and returns its game, difficulty and player.
    Result<bool> ChangeRun(const std::string& sql, int64_t id);

    std::unique_ptr<SqlLink> link_;
    const std::string writer_;
};

}  // namespace scores
