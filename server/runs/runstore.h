// The run proofs in the database, beside the scores: a queue of proofs with their verdicts, and per game,
// difficulty and player the best verified run (the table verified_scores, which the score storage
// reads for the verified boards). Proofs are stored zlib-compressed. A worker claims a queued proof for a
// lease that it renews while the verifier runs; a claim whose lease ran out (its instance died) is
// claimed again, and a verdict counts only from the worker that holds the claim, so each proof's verdict
// is recorded once. Every change of a board moves the game's version on, as the score writes do, so
// every server reloads it. One object per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/runs/proof.h"
#include "server/sqllink.h"

namespace scores {

struct RunInfo {
    int64_t id = 0;
    ProofHeader header;
    std::string state;                           // queued, verifying, verified or rejected
    std::string reason;                          // why it was rejected
    int64_t score = 0, awards = 0, updates = 0;  // as the verifier recomputed them
    int64_t received = 0, finished = 0;          // Unix seconds
    double seconds = 0;                          // the verification's wall-clock time
    int64_t claims = 0;                          // times a worker took it up
    std::string claimedBy, client;
    int64_t leaseUntil = 0, proofBytes = 0, storedBytes = 0;
};

struct Verdict {
    bool verified = false;
    int64_t score = 0, awards = 0, updates = 0;
    std::string reason;
    double seconds = 0;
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

    // Opens the database of `url`, as OpenStorage takes it, creating the tables where missing unless the
    // caller knows they exist (a schema change waits for every open transaction on its tables). With
    // `waitForDisk` false its commits do not wait for the disk (see OpenSqliteLink): for writes that a
    // power cut may undo safely, such as the verification pool's, whose lost claim or verdict only
    // has the proof verified again.
    static std::unique_ptr<RunStore> Open(const std::string& url, std::string& error, bool makeTables = true,
                                          bool waitForDisk = true);

    // Stores a proof, queued. Returns its id.
    std::optional<int64_t> Add(const ProofHeader& header, std::string_view proof, const std::string& client,
                               int64_t now);
    // Whether the player has played `game` (has a stored name).
    std::optional<bool> KnownPlayer(int game, const std::string& userId);

    // Takes the oldest queued proof, or one whose lease ran out, for `worker` until now + kLeaseSeconds.
    // Returns false on failure; `id` is 0 when there was nothing to take.
    bool Claim(const std::string& worker, int64_t now, int64_t& id, std::string& proof);
    bool Renew(int64_t id, const std::string& worker, int64_t now);
    // Records the verdict and, for a verified run, its place on the boards, trying again when the
    // database gave up the transaction (a deadlock with another instance). `kept` is false when the
    // claim had been lost meanwhile (nothing is recorded then).
    bool Finish(int64_t id, const std::string& worker, const Verdict& verdict, int64_t now, bool& kept);
    // Gives a claimed proof back to the queue (the verifier could not start, or the server stops).
    bool Release(int64_t id, const std::string& worker);
    // Queues again every proof being verified (SQLite: one server, which is starting).
    bool ReleaseAll();
    std::optional<int64_t> Waiting();

    // The proof as it was sent; false on failure, `found` false when there is no such run (or, with
    // `verifiedOnly`, no such verified run).
    bool Proof(int64_t id, std::string& proof, bool& found, bool verifiedOnly);
    // A board of a page: the first `count` players of `gameType`, hidden entries left out.
    std::optional<std::vector<BoardRow>> Board(int game, int gameType, int count, bool verifiedOnly);

    // The operator's view: the newest `count` runs (state "" for all), one run, and the changes.
    std::optional<std::vector<RunInfo>> List(const std::string& state, int count);
    bool Show(int64_t id, RunInfo& info, bool& found);
    // Queue a run again / delete it; returns the rows touched (0: no such run).
    std::optional<int> Reverify(int64_t id);
    std::optional<int> Delete(int64_t id);

    std::string LastError() const { return link_->Error(); }

private:
    explicit RunStore(std::unique_ptr<SqlLink> link);
    // Inside a transaction: the player's entry on the verified board becomes their best verified run (or
    // goes), and the game's version moves on.
    bool Rebuild(int game, int gameType, const std::string& userId);
    bool TryFinish(int64_t id, const std::string& worker, const Verdict& verdict, int64_t now, bool& kept);
    bool Fail();

    std::unique_ptr<SqlLink> link_;
    const std::string writer_;
};

// zlib; Inflate fails on damaged data or when the result is not `size` bytes.
std::string Deflate(std::string_view data);
bool Inflate(std::string_view data, std::size_t size, std::string& out);

}  // namespace scores
