// The run store's statements, written once for both backends (SqlLink turns the markers into SQLite's).
#include "server/runs/runstore.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "server/storage.h"

namespace scores {
namespace {

using P = SqlLink;

constexpr int kFinishAttempts = 3;
constexpr auto kFinishRetryPause = std::chrono::milliseconds(50);

constexpr const char* kAdd =
    "INSERT INTO runs (game, game_type, user_id, name, build, claim_score, claim_awards, client, received, "
    "proof, proof_bytes) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) RETURNING id";
// The oldest proof nobody holds; with PostgreSQL, rows another instance is claiming are skipped.
constexpr const char* kClaim =
    "UPDATE runs SET state = 'verifying', claimed_by = $1, lease_until = $3, claims = claims + 1 "
    "WHERE id = (SELECT id FROM runs WHERE state = 'queued' OR (state = 'verifying' AND lease_until < $2) "
    "ORDER BY id LIMIT 1%s) RETURNING id, proof, proof_bytes";
constexpr const char* kMine = " WHERE id = $1 AND claimed_by = $2 AND state = 'verifying'";
constexpr const char* kFinish =
    "UPDATE runs SET state = $3, reason = $4, score = $5, awards = $6, updates = $7, finished = $8, "
    "seconds = $9, lease_until = 0 WHERE id = $1 AND claimed_by = $2 AND state = 'verifying' "
    "RETURNING game, game_type, user_id, name, received";
constexpr const char* kNewPlayer =
    "INSERT INTO players (game, user_id, name) VALUES ($1, $2, $3) ON CONFLICT (game, user_id) DO NOTHING";
constexpr const char* kBetterScore =
    "INSERT INTO scores (game, game_type, user_id, score, awards, achieved) VALUES ($1, $2, $3, $4, $5, $6) "
    "ON CONFLICT (game, game_type, user_id) DO UPDATE "
    "SET score = excluded.score, awards = excluded.awards, achieved = excluded.achieved "
    "WHERE excluded.score > scores.score";
constexpr const char* kPlayerRuns =
    " r.game = $1 AND r.game_type = $2 AND r.user_id = $3 AND r.state = 'verified'";
const std::string kBestVerified =
    "INSERT INTO verified_scores (game, game_type, user_id, score, awards, achieved, run_id, hidden) "
    "SELECT r.game, r.game_type, r.user_id, r.score, r.awards, r.received, r.id, COALESCE((SELECT s.hidden "
    "FROM scores s WHERE s.game = r.game AND s.game_type = r.game_type AND s.user_id = r.user_id), false) "
    "FROM runs r WHERE" +
    std::string(kPlayerRuns) +
    " ORDER BY r.score DESC, r.received ASC, r.id ASC LIMIT 1 "
    "ON CONFLICT (game, game_type, user_id) DO UPDATE SET score = excluded.score, awards = excluded.awards, "
    "achieved = excluded.achieved, run_id = excluded.run_id";
const std::string kNoVerified =
    "DELETE FROM verified_scores WHERE game = $1 AND game_type = $2 AND user_id = $3 AND NOT EXISTS "
    "(SELECT 1 FROM runs r WHERE" +
    std::string(kPlayerRuns) + ")";
constexpr const char* kBump =
    "INSERT INTO versions (game, version, writer) VALUES ($1, 1, $2) ON CONFLICT (game) DO UPDATE "
    "SET version = versions.version + 1, writer = excluded.writer RETURNING version";
constexpr const char* kVerifiedBoard =
    "SELECT v.user_id, p.name, v.score, v.awards, v.achieved, v.run_id FROM verified_scores v "
    "JOIN players p ON p.game = v.game AND p.user_id = v.user_id "
    "WHERE v.game = $1 AND v.game_type = $2 AND NOT v.hidden AND NOT p.hidden "
    "ORDER BY v.score DESC, v.achieved ASC, v.user_id ASC LIMIT $3";
constexpr const char* kAllBoard =
    "SELECT s.user_id, p.name, s.score, s.awards, s.achieved, COALESCE(v.run_id, 0) FROM scores s "
    "JOIN players p ON p.game = s.game AND p.user_id = s.user_id "
    "LEFT JOIN verified_scores v ON v.game = s.game AND v.game_type = s.game_type AND v.user_id = s.user_id "
    "AND v.score = s.score "
    "WHERE s.game = $1 AND s.game_type = $2 AND NOT s.hidden AND NOT p.hidden "
    "ORDER BY s.score DESC, s.achieved ASC, s.user_id ASC LIMIT $3";
constexpr const char* kRunColumns =
    "SELECT id, game, game_type, user_id, name, build, claim_score, claim_awards, state, reason, score, "
    "awards, "
    "updates, received, finished, seconds, claims, claimed_by, client, lease_until, proof_bytes, "
    "length(proof) "
    "FROM runs ";
constexpr const char* kRequeue =
    "UPDATE runs SET state = 'queued', reason = '', score = 0, awards = 0, updates = 0, finished = 0, "
    "seconds = 0, claimed_by = '', lease_until = 0 WHERE id = $1 RETURNING game, game_type, user_id";

int64_t Int(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

RunInfo ReadRun(const P::Row& r) {
    RunInfo i;
    i.id = Int(r[0]);
    i.header = ProofHeader{
        static_cast<int>(Int(r[1])), static_cast<int>(Int(r[2])), r[3], r[4], r[5], Int(r[6]), Int(r[7])};
    i.state = r[8];
    i.reason = r[9];
    i.score = Int(r[10]);
    i.awards = Int(r[11]);
    i.updates = Int(r[12]);
    i.received = Int(r[13]);
    i.finished = Int(r[14]);
    i.seconds = std::strtod(r[15].c_str(), nullptr);
    i.claims = Int(r[16]);
    i.claimedBy = r[17];
    i.client = r[18];
    i.leaseUntil = Int(r[19]);
    i.proofBytes = Int(r[20]);
    i.storedBytes = Int(r[21]);
    return i;
}

}  // namespace

std::string Deflate(std::string_view data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              data.size(), Z_DEFAULT_COMPRESSION);
    out.resize(size);
    return out;
}

bool Inflate(std::string_view data, std::size_t size, std::string& out) {
    if (size > proof::kMaxBytes) return false;
    out.assign(size, '\0');
    uLongf got = size;
    return uncompress(reinterpret_cast<Bytef*>(out.data()), &got, reinterpret_cast<const Bytef*>(data.data()),
                      data.size()) == Z_OK &&
           got == size;
}

std::unique_ptr<RunStore> RunStore::Open(const std::string& url, std::string& error, bool makeTables,
                                         bool waitForDisk) {
    // The score storage makes the tables, the runs' too.
    if (makeTables && !OpenStorage(url, error)) return nullptr;
    std::unique_ptr<SqlLink> link = url.starts_with("sqlite:")
                                        ? OpenSqliteLink(url.substr(7), error, waitForDisk)
                                        : OpenPostgresLink(url, error, waitForDisk);
    if (!link) return nullptr;
    return std::unique_ptr<RunStore>(new RunStore(std::move(link)));
}

RunStore::RunStore(std::unique_ptr<SqlLink> link)
    : link_(std::move(link)), writer_(std::string(kRunsWriterPrefix) + NewWriterId()) {}

bool RunStore::Fail() {
    link_->Rollback();
    return false;
}

std::optional<int64_t> RunStore::Add(const ProofHeader& h, std::string_view proof, const std::string& client,
                                     int64_t now) {
    std::vector<P::Row> rows;
    if (!link_->Run(kAdd,
                    {P::Int(h.game), P::Int(h.gameType), P::Text(h.userId), P::Text(h.name), P::Text(h.build),
                     P::Int(h.score), P::Int(h.awards), P::Text(client), P::Int(now), P::Blob(Deflate(proof)),
                     P::Int(static_cast<int64_t>(proof.size()))},
                    &rows) ||
        rows.size() != 1)
        return std::nullopt;
    return Int(rows[0][0]);
}

std::optional<bool> RunStore::KnownPlayer(int game, const std::string& userId) {
    std::vector<P::Row> rows;
    if (!link_->Run("SELECT 1 FROM players WHERE game = $1 AND user_id = $2", {P::Int(game), P::Text(userId)},
                    &rows))
        return std::nullopt;
    return !rows.empty();
}

bool RunStore::Claim(const std::string& worker, int64_t now, int64_t& id, std::string& proof) {
    id = 0;
    char sql[512];
    std::snprintf(sql, sizeof sql, kClaim, link_->Postgres() ? " FOR UPDATE SKIP LOCKED" : "");
    std::vector<P::Row> rows;
    if (!link_->Run(sql, {P::Text(worker), P::Int(now), P::Int(now + kLeaseSeconds)}, &rows)) return false;
    if (rows.empty()) return true;
    id = Int(rows[0][0]);
    if (Inflate(rows[0][1], Int(rows[0][2]), proof)) return true;
    // Damaged in storage: nothing a verifier could read.
    bool kept = false;
    return Finish(id, worker, Verdict{false, 0, 0, 0, "the stored proof is damaged", 0}, now, kept) &&
           Claim(worker, now, id, proof);
}

bool RunStore::Renew(int64_t id, const std::string& worker, int64_t now) {
    return link_->Run(std::string("UPDATE runs SET lease_until = $3") + kMine,
                      {P::Int(id), P::Text(worker), P::Int(now + kLeaseSeconds)});
}

bool RunStore::Finish(int64_t id, const std::string& worker, const Verdict& verdict, int64_t now,
                      bool& kept) {
    for (int attempt = 1;; ++attempt) {
        if (TryFinish(id, worker, verdict, now, kept)) return true;
        if (attempt == kFinishAttempts) return false;
        std::this_thread::sleep_for(kFinishRetryPause * attempt);
    }
}

bool RunStore::TryFinish(int64_t id, const std::string& worker, const Verdict& v, int64_t now, bool& kept) {
    std::vector<P::Row> rows;
    if (!link_->Begin()) return false;
    if (!link_->Run(kFinish,
                    {P::Int(id), P::Text(worker), P::Text(v.verified ? "verified" : "rejected"),
                     P::Text(v.reason), P::Int(v.score), P::Int(v.awards), P::Int(v.updates), P::Int(now),
                     P::Text(std::to_string(v.seconds))},
                    &rows))
        return Fail();
    kept = !rows.empty();
    if (kept && v.verified) {
        const P::Row& r = rows[0];
        int game = static_cast<int>(Int(r[0])), gameType = static_cast<int>(Int(r[1]));
        if (!link_->Run(kNewPlayer, {P::Int(game), P::Text(r[2]), P::Text(r[3])}) ||
            !link_->Run(kBetterScore, {P::Int(game), P::Int(gameType), P::Text(r[2]), P::Int(v.score),
                                       P::Int(v.awards), P::Int(Int(r[4]))}) ||
            !Rebuild(game, gameType, r[2]))
            return Fail();
    }
    return link_->Commit();
}

bool RunStore::Rebuild(int game, int gameType, const std::string& userId) {
    std::vector<P::Param> key = {P::Int(game), P::Int(gameType), P::Text(userId)};
    // Two instances finishing runs of one player take turns, so each sees the other's verdict.
    if (link_->Postgres() &&
        !link_->Run("SELECT pg_advisory_xact_lock(546, hashtext($1))",
                    {P::Text(std::to_string(game) + " " + std::to_string(gameType) + " " + userId)}))
        return false;
    std::vector<P::Row> version;
    if (!link_->Run(kBestVerified, key) || !link_->Run(kNoVerified, key) ||
        !link_->Run(kBump, {P::Int(game), P::Text(writer_)}, &version) || version.size() != 1)
        return false;
    return !link_->Postgres() ||
           link_->Run("SELECT pg_notify('cratecrawl_scores', $1)",
                      {P::Text(std::to_string(game) + " " + version[0][0] + " " + writer_)});
}

bool RunStore::Release(int64_t id, const std::string& worker) {
    return link_->Run(
        std::string("UPDATE runs SET state = 'queued', claimed_by = '', lease_until = 0") + kMine,
        {P::Int(id), P::Text(worker)});
}

bool RunStore::ReleaseAll() {
    return link_->Run(
        "UPDATE runs SET state = 'queued', claimed_by = '', lease_until = 0 WHERE state = 'verifying'", {});
}

std::optional<int64_t> RunStore::Waiting() {
    std::vector<P::Row> rows;
    if (!link_->Run("SELECT count(*) FROM runs WHERE state = 'queued'", {}, &rows) || rows.size() != 1)
        return std::nullopt;
    return Int(rows[0][0]);
}

bool RunStore::Proof(int64_t id, std::string& proof, bool& found, bool verifiedOnly) {
    std::vector<P::Row> rows;
    if (!link_->Run(std::string("SELECT proof, proof_bytes FROM runs WHERE id = $1") +
                        (verifiedOnly ? " AND state = 'verified'" : ""),
                    {P::Int(id)}, &rows))
        return false;
    found = !rows.empty();
    return !found || Inflate(rows[0][0], Int(rows[0][1]), proof);
}

std::optional<std::vector<BoardRow>> RunStore::Board(int game, int gameType, int count, bool verifiedOnly) {
    std::vector<P::Row> rows;
    if (!link_->Run(verifiedOnly ? kVerifiedBoard : kAllBoard,
                    {P::Int(game), P::Int(gameType), P::Int(count)}, &rows))
        return std::nullopt;
    std::vector<BoardRow> board;
    for (const auto& r : rows)
        board.push_back(BoardRow{r[0], r[1], Int(r[2]), Int(r[3]), Int(r[4]), Int(r[5])});
    return board;
}

std::optional<std::vector<RunInfo>> RunStore::List(const std::string& state, int count) {
    std::vector<P::Row> rows;
    if (!link_->Run(std::string(kRunColumns) + "WHERE $1 = '' OR state = $1 ORDER BY id DESC LIMIT $2",
                    {P::Text(state), P::Int(count)}, &rows))
        return std::nullopt;
    std::vector<RunInfo> runs;
    for (const auto& r : rows) runs.push_back(ReadRun(r));
    return runs;
}

bool RunStore::Show(int64_t id, RunInfo& info, bool& found) {
    std::vector<P::Row> rows;
    if (!link_->Run(std::string(kRunColumns) + "WHERE id = $1", {P::Int(id)}, &rows)) return false;
    found = !rows.empty();
    if (found) info = ReadRun(rows[0]);
    return true;
}

std::optional<int> RunStore::Reverify(int64_t id) {
    std::vector<P::Row> rows;
    if (!link_->Begin() || !link_->Run(kRequeue, {P::Int(id)}, &rows)) return Fail(), std::nullopt;
    if (!rows.empty() &&
        !Rebuild(static_cast<int>(Int(rows[0][0])), static_cast<int>(Int(rows[0][1])), rows[0][2]))
        return Fail(), std::nullopt;
    if (!link_->Commit()) return std::nullopt;
    return static_cast<int>(rows.size());
}

std::optional<int> RunStore::Delete(int64_t id) {
    std::vector<P::Row> rows;
    if (!link_->Begin() ||
        !link_->Run("DELETE FROM runs WHERE id = $1 RETURNING game, game_type, user_id", {P::Int(id)}, &rows))
        return Fail(), std::nullopt;
    if (!rows.empty() &&
        !Rebuild(static_cast<int>(Int(rows[0][0])), static_cast<int>(Int(rows[0][1])), rows[0][2]))
        return Fail(), std::nullopt;
    if (!link_->Commit()) return std::nullopt;
    return static_cast<int>(rows.size());
}

}  // namespace scores
