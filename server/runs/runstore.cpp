// The run store's statements, written once for both backends (SqlLink turns the markers into SQLite's),
// but for the tables' definitions, whose types differ.
#include "server/runs/runstore.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <thread>

#include "server/runs/proof.h"
#include "server/storage.h"

namespace scores {
namespace {

using P = SqlLink;

// Finish makes up to three tries. The pause grows with each try, 50 then 100 ms, so 150 ms in all
// before the last try.
constexpr int kFinishAttempts = 3;
constexpr auto kFinishRetryPause = std::chrono::milliseconds(50);

// The runs' tables, whose types each backend spells its own way, and their indexes.
constexpr const char* kSqliteTables[] = {
    R"(CREATE TABLE IF NOT EXISTS verified_scores (
  game INTEGER NOT NULL, game_type INTEGER NOT NULL, user_id TEXT NOT NULL,
  score INTEGER NOT NULL, awards INTEGER NOT NULL, achieved INTEGER NOT NULL, run_id INTEGER NOT NULL,
  hidden INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (game, game_type, user_id)) WITHOUT ROWID)",
    R"(CREATE TABLE IF NOT EXISTS runs (
  id INTEGER PRIMARY KEY AUTOINCREMENT, game INTEGER NOT NULL, game_type INTEGER NOT NULL,
  user_id TEXT NOT NULL, name TEXT NOT NULL, build TEXT NOT NULL, claim_score INTEGER NOT NULL,
  claim_awards INTEGER NOT NULL, client TEXT NOT NULL, received INTEGER NOT NULL, proof BLOB NOT NULL,
  proof_bytes INTEGER NOT NULL, state TEXT NOT NULL DEFAULT 'queued', reason TEXT NOT NULL DEFAULT '',
  score INTEGER NOT NULL DEFAULT 0, awards INTEGER NOT NULL DEFAULT 0, updates INTEGER NOT NULL DEFAULT 0,
  finished INTEGER NOT NULL DEFAULT 0, seconds REAL NOT NULL DEFAULT 0, claims INTEGER NOT NULL DEFAULT 0,
  claimed_by TEXT NOT NULL DEFAULT '', lease_until INTEGER NOT NULL DEFAULT 0))",
};
// The same tables as the SQLite ones, but with PostgreSQL's types: BIGINT counters, BIGSERIAL ids,
// BYTEA proofs and a BOOLEAN hidden flag.
constexpr const char* kPostgresTables[] = {
    R"(CREATE TABLE IF NOT EXISTS verified_scores (
  game INTEGER NOT NULL, game_type INTEGER NOT NULL, user_id TEXT NOT NULL,
  score BIGINT NOT NULL, awards BIGINT NOT NULL, achieved BIGINT NOT NULL, run_id BIGINT NOT NULL,
  hidden BOOLEAN NOT NULL DEFAULT false, PRIMARY KEY (game, game_type, user_id)))",
    R"(CREATE TABLE IF NOT EXISTS runs (
  id BIGSERIAL PRIMARY KEY, game INTEGER NOT NULL, game_type INTEGER NOT NULL,
  user_id TEXT NOT NULL, name TEXT NOT NULL, build TEXT NOT NULL, claim_score BIGINT NOT NULL,
  claim_awards BIGINT NOT NULL, client TEXT NOT NULL, received BIGINT NOT NULL, proof BYTEA NOT NULL,
  proof_bytes BIGINT NOT NULL, state TEXT NOT NULL DEFAULT 'queued', reason TEXT NOT NULL DEFAULT '',
  score BIGINT NOT NULL DEFAULT 0, awards BIGINT NOT NULL DEFAULT 0, updates BIGINT NOT NULL DEFAULT 0,
  finished BIGINT NOT NULL DEFAULT 0, seconds DOUBLE PRECISION NOT NULL DEFAULT 0,
  claims BIGINT NOT NULL DEFAULT 0, claimed_by TEXT NOT NULL DEFAULT '', lease_until BIGINT NOT NULL DEFAULT 0))",
};
// verified_board follows the order kVerifiedBoard sorts by. runs_state serves the claim's search
// for queued runs in id order. runs_player serves kPlayerRuns.
constexpr const char* kIndexes[] = {
    R"(CREATE INDEX IF NOT EXISTS verified_board ON verified_scores
  (game, game_type, score DESC, achieved, user_id))",
    "CREATE INDEX IF NOT EXISTS runs_state ON runs (state, id)",
    "CREATE INDEX IF NOT EXISTS runs_player ON runs (game, game_type, user_id, state)",
};

// game_type is stored as 1..3, the name blank-padded, and the proof compressed. proof_bytes keeps
// the uncompressed length, which Inflate needs.
constexpr const char* kAdd =
    "INSERT INTO runs (game, game_type, user_id, name, build, claim_score, claim_awards, client, received, "
    "proof, proof_bytes) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) RETURNING id";
// The oldest proof nobody holds; with PostgreSQL, rows another instance is claiming are skipped.
constexpr const char* kClaim =
    "UPDATE runs SET state = 'verifying', claimed_by = $1, lease_until = $3, claims = claims + 1 "
    "WHERE id = (SELECT id FROM runs WHERE state = 'queued' OR (state = 'verifying' AND lease_until < $2) "
    "ORDER BY id LIMIT 1%s) RETURNING id, proof, proof_bytes";
// Appended to an UPDATE: it matches only while this worker still holds the claim. Once a lapsed
// lease is taken over by another worker, claimed_by differs and no row changes.
constexpr const char* kMine = " WHERE id = $1 AND claimed_by = $2 AND state = 'verifying'";
// The same guard as kMine. A row comes back only if the claim was still this worker's, which is
// how TryFinish tells a kept verdict from a lost one.
constexpr const char* kFinish =
    "UPDATE runs SET state = $3, reason = $4, score = $5, awards = $6, updates = $7, finished = $8, "
    "seconds = $9, lease_until = 0 WHERE id = $1 AND claimed_by = $2 AND state = 'verifying' "
    "RETURNING game, game_type, user_id, name, received";
// A verified run can name a player the score sends never brought. ON CONFLICT keeps an existing
// player's name.
constexpr const char* kNewPlayer =
    "INSERT INTO players (game, user_id, name) VALUES ($1, $2, $3) ON CONFLICT (game, user_id) DO NOTHING";
// A score is replaced only by a strictly higher one, so a tie keeps the earlier achieved time. The
// caller passes the run's received time as achieved.
constexpr const char* kBetterScore =
    "INSERT INTO scores (game, game_type, user_id, score, awards, achieved) VALUES ($1, $2, $3, $4, $5, $6) "
    "ON CONFLICT (game, game_type, user_id) DO UPDATE "
    "SET score = excluded.score, awards = excluded.awards, achieved = excluded.achieved "
    "WHERE excluded.score > scores.score";
// Shared by the two statements below; its parameters $1..$3 are game, game type and user id.
constexpr const char* kPlayerRuns =
    " r.game = $1 AND r.game_type = $2 AND r.user_id = $3 AND r.state = 'verified'";
// Upserts the player's best verified run: highest score, ties going to the earliest received, then
// to the lowest id. With no verified run the SELECT yields nothing and nothing changes. hidden is
// copied from scores only when the row is first inserted.
const std::string kBestVerified =
    "INSERT INTO verified_scores (game, game_type, user_id, score, awards, achieved, run_id, hidden) "
    "SELECT r.game, r.game_type, r.user_id, r.score, r.awards, r.received, r.id, COALESCE((SELECT s.hidden "
    "FROM scores s WHERE s.game = r.game AND s.game_type = r.game_type AND s.user_id = r.user_id), false) "
    "FROM runs r WHERE" +
    std::string(kPlayerRuns) +
    " ORDER BY r.score DESC, r.received ASC, r.id ASC LIMIT 1 "
    "ON CONFLICT (game, game_type, user_id) DO UPDATE SET score = excluded.score, awards = excluded.awards, "
    "achieved = excluded.achieved, run_id = excluded.run_id";
// Removes the player's verified row once no verified run is left, for example after a reverify or
// delete. Together with kBestVerified, this keeps the row equal to the best verified run or
// absent.
const std::string kNoVerified =
    "DELETE FROM verified_scores WHERE game = $1 AND game_type = $2 AND user_id = $3 AND NOT EXISTS "
    "(SELECT 1 FROM runs r WHERE" +
    std::string(kPlayerRuns) + ")";
// Per-game version counter, starting at 1 and raised on each change. The new version comes back
// for the notice Rebuild sends.
constexpr const char* kBump =
    "INSERT INTO versions (game, version, writer) VALUES ($1, 1, $2) ON CONFLICT (game) DO UPDATE "
    "SET version = versions.version + 1, writer = excluded.writer RETURNING version";
// Hiding either the verified row or the player hides the entry. Rows need a players row to appear
// at all.
constexpr const char* kVerifiedBoard =
    "SELECT v.user_id, p.name, v.score, v.awards, v.achieved, v.run_id FROM verified_scores v "
    "JOIN players p ON p.game = v.game AND p.user_id = v.user_id "
    "WHERE v.game = $1 AND v.game_type = $2 AND NOT v.hidden AND NOT p.hidden "
    "ORDER BY v.score DESC, v.achieved ASC, v.user_id ASC LIMIT $3";
// The LEFT JOIN gives a run id only when the verified best equals the board score. Otherwise the
// run id is 0, for example when the best score was sent without a proof.
constexpr const char* kAllBoard =
    "SELECT s.user_id, p.name, s.score, s.awards, s.achieved, COALESCE(v.run_id, 0) FROM scores s "
    "JOIN players p ON p.game = s.game AND p.user_id = s.user_id "
    "LEFT JOIN verified_scores v ON v.game = s.game AND v.game_type = s.game_type AND v.user_id = s.user_id "
    "AND v.score = s.score "
    "WHERE s.game = $1 AND s.game_type = $2 AND NOT s.hidden AND NOT p.hidden "
    "ORDER BY s.score DESC, s.achieved ASC, s.user_id ASC LIMIT $3";
// The column order fixes ReadRun's indexes. length(proof) is the compressed size actually stored.
// The trailing space lets a WHERE clause follow.
constexpr const char* kRunColumns =
    "SELECT id, game, game_type, user_id, name, build, claim_score, claim_awards, state, reason, score, "
    "awards, "
    "updates, received, finished, seconds, claims, claimed_by, client, lease_until, proof_bytes, "
    "length(proof) "
    "FROM runs ";
// Clears the verdict and the claim but keeps the claims count. The returned key lets ChangeRun
// rebuild the player's verified row.
constexpr const char* kRequeue =
    "UPDATE runs SET state = 'queued', reason = '', score = 0, awards = 0, updates = 0, finished = 0, "
    "seconds = 0, claimed_by = '', lease_until = 0 WHERE id = $1 RETURNING game, game_type, user_id";

// No error check: text that does not start with a number gives 0.
int64_t Int(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// The header of a stored run, whose difficulty (1..3) and blank-padded name are kept as the boards keep
// them.
proof::Header ReadHeader(const P::Row& r) {
    proof::Header h;
    h.game = static_cast<int>(Int(r[1]));
    // Stored game types are 1..3; headers count difficulty from 0.
    h.difficulty = static_cast<int>(Int(r[2])) - 1;
    h.userId = r[3];
    // Strips the padding. A name of only blanks gives npos + 1, which is 0, so the result is
    // empty.
    h.name = r[4].substr(0, r[4].find_last_not_of(' ') + 1);
    h.build = r[5];
    h.score = Int(r[6]);
    h.awards = Int(r[7]);
    return h;
}

RunInfo ReadRun(const P::Row& r) {
    RunInfo i;
    i.id = Int(r[0]);
    i.header = ReadHeader(r);
    i.state = r[8];
    // Only the stored state decides verified. Score, awards, updates and reason are the recomputed
    // values, all 0 or empty before a verdict.
    i.verdict =
        proof::Verdict{i.state == "verified", Int(r[10]), Int(r[11]), static_cast<int>(Int(r[12])), r[9]};
    i.received = Int(r[13]);
    i.finished = Int(r[14]);
    // seconds is read with strtod because TryFinish writes it as text.
    i.seconds = std::strtod(r[15].c_str(), nullptr);
    i.claims = Int(r[16]);
    i.claimedBy = r[17];
    i.client = r[18];
    i.leaseUntil = Int(r[19]);
    i.proofBytes = Int(r[20]);
    i.storedBytes = Int(r[21]);
    return i;
}

// zlib.
std::string Deflate(std::string_view data) {
    // compressBound is zlib's worst-case output size. compress2 writes the real size back, and the
    // string is trimmed to it.
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              data.size(), Z_DEFAULT_COMPRESSION);
    out.resize(size);
    return out;
}

// Fails on damaged data or when the result is not `size` bytes.
Result<std::string> Inflate(int64_t id, std::string_view data, int64_t size) {
    // The claimed size is bounded by kMaxBytes before any allocation, so a corrupt proof_bytes
    // cannot request a huge buffer.
    if (size >= 0 && static_cast<std::size_t>(size) <= proof::kMaxBytes) {
        std::string out(static_cast<std::size_t>(size), '\0');
        uLongf got = static_cast<uLongf>(size);
        // Data that fills fewer than size bytes, or needs more, does not pass: uncompress must
        // return Z_OK with got equal to size.
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &got,
                       reinterpret_cast<const Bytef*>(data.data()), data.size()) == Z_OK &&
            got == static_cast<uLongf>(size))
            return out;
    }
    return Failure{"the stored proof of run " + std::to_string(id) + " is damaged"};
}

}  // namespace

// Opens the storage through OpenStorage, then a store of its own. The run tables and indexes are
// made in one transaction.
Result<> RunStore::MakeTables(const std::string& url) {
    std::string error;
    if (!OpenStorage(url, error)) return Failure{error};
    auto store = Open(url);
    if (!store) return Failure{store.Error()};
    SqlLink& link = *(*store)->link_;
    bool postgres = link.Postgres();
    // On PostgreSQL, a transaction-scoped advisory lock serializes instances creating the schema
    // at once. It is released at commit or rollback.
    const std::string lock = "SELECT pg_advisory_xact_lock(" + std::to_string(kPostgresSchemaLock) + ")";
    bool made = link.Begin() && (!postgres || link.Run(lock, {}));
    // Once made is false, the && skips every later statement, and Fail below rolls the transaction
    // back.
    for (const char* sql : postgres ? std::span(kPostgresTables) : std::span(kSqliteTables))
        made = made && link.Run(sql, {});
    for (const char* sql : kIndexes) made = made && link.Run(sql, {});
    if (!made || !link.Commit()) return (*store)->Fail();
    return Done{};
}

Result<std::unique_ptr<RunStore>> RunStore::Open(const std::string& url, bool waitForDisk) {
    std::string error;
    // "sqlite:" is 7 characters; the rest is the file path. Any other URL is handed to PostgreSQL.
    std::unique_ptr<SqlLink> link = url.starts_with("sqlite:")
                                        ? OpenSqliteLink(url.substr(7), error, waitForDisk)
                                        : OpenPostgresLink(url, error, waitForDisk);
    if (!link) return Failure{error};
    return std::unique_ptr<RunStore>(new RunStore(std::move(link)));
}

// writer_ tags this store's version bumps and notices. The prefix sets them apart from the score
// writer's.
RunStore::RunStore(std::unique_ptr<SqlLink> link)
    : link_(std::move(link)), writer_(std::string(kRunsWriterPrefix) + NewWriterId()) {}

// Each failing call ends here, so no transaction stays open after an error and the link's error
// text becomes the Result's.
Failure RunStore::Fail() {
    link_->Rollback();
    return Failure{link_->Error()};
}

// A single INSERT with no explicit transaction. Anything but one returned id counts as a failure.
Result<int64_t> RunStore::Add(const proof::Header& h, std::string_view proof, const std::string& client,
                              int64_t now) {
    std::vector<P::Row> rows;
    if (!link_->Run(kAdd,
                    {P::Int(h.game), P::Int(GameType(h)), P::Text(h.userId), P::Text(PaddedName(h)),
                     P::Text(h.build), P::Int(h.score), P::Int(h.awards), P::Text(client), P::Int(now),
                     P::Blob(Deflate(proof)), P::Int(static_cast<int64_t>(proof.size()))},
                    &rows) ||
        rows.size() != 1)
        return Fail();
    return Int(rows[0][0]);
}

Result<bool> RunStore::KnownPlayer(int game, const std::string& userId) {
    std::vector<P::Row> rows;
    if (!link_->Run("SELECT 1 FROM players WHERE game = $1 AND user_id = $2", {P::Int(game), P::Text(userId)},
                    &rows))
        return Fail();
    // Any row means the player is known; the count is not needed.
    return !rows.empty();
}

Result<std::optional<ClaimedProof>> RunStore::Claim(const std::string& worker, int64_t now) {
    char sql[512];
    // Without SKIP LOCKED, two PostgreSQL instances could block on the same oldest row. SQLite
    // gets no such clause.
    std::snprintf(sql, sizeof sql, kClaim, link_->Postgres() ? " FOR UPDATE SKIP LOCKED" : "");
    std::vector<P::Row> rows;
    // $2 is now, which makes an expired lease claimable again; $3 is when the new lease ends.
    if (!link_->Run(sql, {P::Text(worker), P::Int(now), P::Int(now + kLeaseSeconds)}, &rows)) return Fail();
    if (rows.empty()) return std::nullopt;
    int64_t id = Int(rows[0][0]);
    Result<std::string> text = Inflate(id, rows[0][1], Int(rows[0][2]));
    // A readable proof goes to the caller; what follows handles one that cannot be decompressed.
    if (text) return ClaimedProof{id, std::move(*text)};
    // Damaged in storage: nothing a verifier could read.
    Result<bool> finished =
        Finish(id, worker, proof::Verdict{false, 0, 0, 0, "the stored proof is damaged"}, 0, now);
    if (!finished) return Failure{finished.Error()};
    return Claim(worker, now);
}

// Uses kMine's guard. A claim that was lost updates no row, yet this still returns Done.
Result<> RunStore::Renew(int64_t id, const std::string& worker, int64_t now) {
    if (!link_->Run(std::string("UPDATE runs SET lease_until = $3") + kMine,
                    {P::Int(id), P::Text(worker), P::Int(now + kLeaseSeconds)}))
        return Fail();
    return Done{};
}

// Only failures are retried. A false result (the claim was lost) and a success both return at
// once.
Result<bool> RunStore::Finish(int64_t id, const std::string& worker, const proof::Verdict& verdict,
                              double seconds, int64_t now) {
    for (int attempt = 1;; ++attempt) {
        Result<bool> finished = TryFinish(id, worker, verdict, seconds, now);
        if (finished || attempt == kFinishAttempts) return finished;
        std::this_thread::sleep_for(kFinishRetryPause * attempt);
    }
}

Result<bool> RunStore::TryFinish(int64_t id, const std::string& worker, const proof::Verdict& v,
                                 double seconds, int64_t now) {
    // The verdict and every board change it causes commit together, or none of them does.
    std::vector<P::Row> rows;
    if (!link_->Begin() ||
        !link_->Run(kFinish,
                    {P::Int(id), P::Text(worker), P::Text(v.verified ? "verified" : "rejected"),
                     P::Text(v.reason), P::Int(v.score), P::Int(v.awards), P::Int(v.updates), P::Int(now),
                     P::Text(std::to_string(seconds))},
                    &rows))
        return Fail();
    // No row returned means another worker holds the run now. The empty transaction still commits,
    // and false is returned.
    bool kept = !rows.empty();
    // A rejected verdict changes no board: a run being verified held no verified state to remove.
    if (kept && v.verified) {
        const P::Row& r = rows[0];
        int game = static_cast<int>(Int(r[0])), gameType = static_cast<int>(Int(r[1]));
        // The row gives back game, game type, user id, padded name and received time. The received
        // time becomes the score's achieved time.
        if (!link_->Run(kNewPlayer, {P::Int(game), P::Text(r[2]), P::Text(r[3])}) ||
            !link_->Run(kBetterScore, {P::Int(game), P::Int(gameType), P::Text(r[2]), P::Int(v.score),
                                       P::Int(v.awards), P::Int(Int(r[4]))}) ||
            !Rebuild(game, gameType, r[2]))
            return Fail();
    }
    if (!link_->Commit()) return Fail();
    return kept;
}

// Runs inside the caller's transaction. Returns false on any failure, and the caller rolls back.
bool RunStore::Rebuild(int game, int gameType, const std::string& userId) {
    // The three parameters kBestVerified and kNoVerified take.
    std::vector<P::Param> key = {P::Int(game), P::Int(gameType), P::Text(userId)};
    // Two instances finishing runs of one player take turns, so each sees the other's verdict.
    if (link_->Postgres() &&
        !link_->Run("SELECT pg_advisory_xact_lock(546, hashtext($1))",
                    {P::Text(std::to_string(game) + " " + std::to_string(gameType) + " " + userId)}))
        return false;
    std::vector<P::Row> version;
    // Upsert first, then delete if nothing is left, so the row ends up either as the player's best
    // verified run or absent. The version bump must return exactly one row.
    if (!link_->Run(kBestVerified, key) || !link_->Run(kNoVerified, key) ||
        !link_->Run(kBump, {P::Int(game), P::Text(writer_)}, &version) || version.size() != 1)
        return false;
    // SQLite ends here. On PostgreSQL, the notice carries "game version writer" on the
    // cratecrawl_scores channel, and is delivered only if the transaction commits.
    return !link_->Postgres() ||
           link_->Run("SELECT pg_notify('cratecrawl_scores', $1)",
                      {P::Text(std::to_string(game) + " " + version[0][0] + " " + writer_)});
}

// Back to the queue with no verdict; the claims count is not reset.
Result<> RunStore::Release(int64_t id, const std::string& worker) {
    if (!link_->Run(std::string("UPDATE runs SET state = 'queued', claimed_by = '', lease_until = 0") + kMine,
                    {P::Int(id), P::Text(worker)}))
        return Fail();
    return Done{};
}

// Frees the claims of every worker, not just one.
Result<> RunStore::ReleaseAll() {
    if (!link_->Run(
            "UPDATE runs SET state = 'queued', claimed_by = '', lease_until = 0 WHERE state = 'verifying'",
            {}))
        return Fail();
    return Done{};
}

// Counts only queued runs; runs in verification with a lapsed lease are not included.
Result<int64_t> RunStore::Waiting() {
    std::vector<P::Row> rows;
    if (!link_->Run("SELECT count(*) FROM runs WHERE state = 'queued'", {}, &rows) || rows.size() != 1)
        return Fail();
    return Int(rows[0][0]);
}

// Same result for a missing run and, with verifiedOnly, for an unverified one: an empty optional.
Result<std::optional<std::string>> RunStore::Proof(int64_t id, bool verifiedOnly) {
    std::vector<P::Row> rows;
    if (!link_->Run(std::string("SELECT proof, proof_bytes FROM runs WHERE id = $1") +
                        (verifiedOnly ? " AND state = 'verified'" : ""),
                    {P::Int(id)}, &rows))
        return Fail();
    if (rows.empty()) return std::nullopt;
    Result<std::string> text = Inflate(id, rows[0][0], Int(rows[0][1]));
    if (!text) return Failure{text.Error()};
    return std::move(*text);
}

// count becomes the LIMIT. Both queries return their columns in BoardRow's order.
Result<std::vector<BoardRow>> RunStore::Board(int game, int gameType, int count, bool verifiedOnly) {
    std::vector<P::Row> rows;
    if (!link_->Run(verifiedOnly ? kVerifiedBoard : kAllBoard,
                    {P::Int(game), P::Int(gameType), P::Int(count)}, &rows))
        return Fail();
    std::vector<BoardRow> board;
    for (const auto& r : rows)
        board.push_back(BoardRow{r[0], r[1], Int(r[2]), Int(r[3]), Int(r[4]), Int(r[5])});
    return board;
}

Result<std::vector<RunInfo>> RunStore::List(const std::string& state, int count) {
    std::vector<P::Row> rows;
    // An empty state matches every row, because $1 = '' is true. Newest first.
    if (!link_->Run(std::string(kRunColumns) + "WHERE $1 = '' OR state = $1 ORDER BY id DESC LIMIT $2",
                    {P::Text(state), P::Int(count)}, &rows))
        return Fail();
    std::vector<RunInfo> runs;
    for (const auto& r : rows) runs.push_back(ReadRun(r));
    return runs;
}

Result<std::optional<RunInfo>> RunStore::Show(int64_t id) {
    std::vector<P::Row> rows;
    if (!link_->Run(std::string(kRunColumns) + "WHERE id = $1", {P::Int(id)}, &rows)) return Fail();
    if (rows.empty()) return std::nullopt;
    return ReadRun(rows[0]);
}

// Requeuing clears the verdict, so Rebuild falls back to the player's next verified run or drops
// the row.
Result<bool> RunStore::Reverify(int64_t id) { return ChangeRun(kRequeue, id); }

// Deleting returns the key too, so the verified row is rebuilt without this run.
Result<bool> RunStore::Delete(int64_t id) {
    return ChangeRun("DELETE FROM runs WHERE id = $1 RETURNING game, game_type, user_id", id);
}

// The change and the rebuild share one transaction. Returns false, with nothing rebuilt, when no
// run has the id.
Result<bool> RunStore::ChangeRun(const std::string& sql, int64_t id) {
    std::vector<P::Row> rows;
    if (!link_->Begin() || !link_->Run(sql, {P::Int(id)}, &rows)) return Fail();
    if (!rows.empty() &&
        !Rebuild(static_cast<int>(Int(rows[0][0])), static_cast<int>(Int(rows[0][1])), rows[0][2]))
        return Fail();
    if (!link_->Commit()) return Fail();
    return !rows.empty();
}

}  // namespace scores
