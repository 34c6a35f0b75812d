// The shared backend: a PostgreSQL database that several server instances may use at once. Each write
// transaction announces the games it changed, their new versions and its writer with NOTIFY, and Watch
// keeps a second connection listening so every instance refreshes its in-memory boards.
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <tuple>
#include <vector>

#include "server/log.h"
#include "server/storage.h"

namespace scores {
namespace {

constexpr const char* kChannel = "cratecrawl_scores";
constexpr int kRetries = 3;  // a dropped connection or a deadlock gets the batch tried again
constexpr int kWatchPollMs = 250;

const std::string kSchema = "SELECT pg_advisory_xact_lock(" + std::to_string(kPostgresSchemaLock) + R"();
CREATE TABLE IF NOT EXISTS players (
  game INTEGER NOT NULL, user_id TEXT NOT NULL, name TEXT NOT NULL,
  PRIMARY KEY (game, user_id));
CREATE TABLE IF NOT EXISTS scores (
  game INTEGER NOT NULL, game_type INTEGER NOT NULL, user_id TEXT NOT NULL,
  score BIGINT NOT NULL, awards BIGINT NOT NULL, achieved BIGINT NOT NULL,
  PRIMARY KEY (game, game_type, user_id));
CREATE INDEX IF NOT EXISTS scores_board ON scores (game, game_type, score DESC, achieved, user_id);
CREATE TABLE IF NOT EXISTS versions (
  game INTEGER PRIMARY KEY, version BIGINT NOT NULL, writer TEXT NOT NULL);
ALTER TABLE players ADD COLUMN IF NOT EXISTS hidden BOOLEAN NOT NULL DEFAULT false;
ALTER TABLE scores ADD COLUMN IF NOT EXISTS hidden BOOLEAN NOT NULL DEFAULT false;
)";

// The whole batch in one statement, and so in one transaction and one round trip, one player per row
// (players merged beforehand): each player's newest name (a player's row is only rewritten when the
// name changed: most sends that reach the database bring a better score under the same name), each
// difficulty's best run, then each game's version moved on and announced. Rows are taken in key order,
// as every instance does.
constexpr const char* kRecord = R"(
WITH batch AS (
  SELECT * FROM unnest($1::int[], $2::text[], $3::text[], $4::bigint[], $5::bigint[], $6::bigint[],
                       $7::bigint[], $8::bigint[], $9::bigint[])
    AS b (game, user_id, name, s1, a1, s2, a2, s3, a3)),
player AS (
  INSERT INTO players (game, user_id, name) SELECT game, user_id, name FROM batch ORDER BY game, user_id
  ON CONFLICT (game, user_id) DO UPDATE SET name = EXCLUDED.name WHERE players.name <> EXCLUDED.name),
score AS (
  INSERT INTO scores (game, game_type, user_id, score, awards, achieved)
  SELECT b.game, t.game_type, b.user_id, t.score, t.awards, $10
  FROM batch b CROSS JOIN LATERAL (VALUES (1, b.s1, b.a1), (2, b.s2, b.a2), (3, b.s3, b.a3))
    AS t (game_type, score, awards)
  WHERE t.score > 0
  ORDER BY b.game, b.user_id, t.game_type
  ON CONFLICT (game, game_type, user_id) DO UPDATE
  SET score = EXCLUDED.score, awards = EXCLUDED.awards, achieved = EXCLUDED.achieved
  WHERE EXCLUDED.score > scores.score),
bump AS (
  INSERT INTO versions (game, version, writer) SELECT DISTINCT game, 1, $11::text FROM batch ORDER BY game
  ON CONFLICT (game) DO UPDATE SET version = versions.version + 1, writer = EXCLUDED.writer
  RETURNING game, version)
SELECT game, version, pg_notify($12, game || ' ' || version || ' ' || $11) FROM bump)";
constexpr int kRecordColumns = 9;  // $1..$9

// A PostgreSQL array literal of `items`, each quoted (names may hold any printable character).
std::string ArrayLiteral(const std::vector<std::string>& items) {
    std::string out = "{";
    for (const auto& item : items) {
        if (out.size() > 1) out += ',';
        out += '"';
        for (char c : item) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// One submission per player, in key order: the name of the player's last send, and per difficulty the
// first of the best runs, which is what writing the sends one after the other would leave.
std::vector<Submission> MergeByPlayer(std::span<const Submission> batch) {
    std::vector<const Submission*> order;
    for (const auto& s : batch)
        if (s.special == 0) order.push_back(&s);
    std::stable_sort(order.begin(), order.end(), [](const Submission* a, const Submission* b) {
        return std::tie(a->game, a->userId) < std::tie(b->game, b->userId);
    });
    std::vector<Submission> merged;
    for (const Submission* s : order) {
        if (merged.empty() || merged.back().game != s->game || merged.back().userId != s->userId) {
            merged.push_back(*s);
            continue;
        }
        Submission& m = merged.back();
        m.name = s->name;
        for (int t = 0; t < kGameTypes; ++t)
            if (s->best[t].score > m.best[t].score) m.best[t] = s->best[t];
    }
    return merged;
}

constexpr const char* kBumpVersion =
    "INSERT INTO versions (game, version, writer) VALUES ($1, 1, $2) "
    "ON CONFLICT (game) DO UPDATE SET version = versions.version + 1, writer = EXCLUDED.writer "
    "RETURNING version";

const std::string kSelectEntry =
    "SELECT user_id, name, score, awards, achieved, s.hidden, p.hidden "
    "FROM scores s JOIN players p USING (game, user_id) ";
// A game's version and its three top fives in one statement, so they come from one snapshot. A
// difficulty without entries gives one row of nulls.
// The statement is prepared once, often on empty tables, and its cached plan outlives their growth.
// Written as a join, that plan scanned every player of the game for each board row (tens of
// milliseconds at 10,000 players, after every write); the player's name is therefore looked up by its
// whole key for each row walked down the board's index, a plan whose cost does not grow with the
// tables. A hidden player's rows have no name and are passed over.
std::string SnapshotSql(BoardSource source) {
    return R"(
SELECT g.t, e.user_id, e.name, e.score, e.awards, e.achieved, (SELECT version FROM versions WHERE game = $1)
FROM generate_series(1, )" +
           std::to_string(kGameTypes) +
           R"() AS g (t)
LEFT JOIN LATERAL (
  SELECT * FROM (
    SELECT user_id, score, awards, achieved,
      (SELECT name FROM players p WHERE p.game = s.game AND p.user_id = s.user_id AND NOT p.hidden) AS name
    FROM )" +
           BoardTable(source) +
           R"( s WHERE game = $1 AND game_type = g.t AND NOT s.hidden
    ORDER BY )" +
           kBoardOrder + R"() ranked
  WHERE name IS NOT NULL LIMIT )" +
           std::to_string(kPlaces) + R"() e ON true
ORDER BY g.t, e.score DESC, e.achieved ASC, e.user_id ASC)";
}
const std::string kBest = kSelectEntry + "WHERE game = $1 AND game_type = $2 AND user_id = $3";
const std::string kList =
    kSelectEntry + "WHERE game = $1 AND game_type = $2 ORDER BY " + kBoardOrder + " LIMIT $3";

struct Result {
    PGresult* r;
    explicit Result(PGresult* res) : r(res) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() { PQclear(r); }
    ExecStatusType Status() const { return PQresultStatus(r); }
    std::string SqlState() const {
        const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        return s ? s : "";
    }
};

// One libpq connection with the statements this backend uses. Parameters travel separately from the
// statement text, always.
class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { PQfinish(conn_); }

    bool Open(const std::string& url, BoardSource source, std::string& error) {
        PQfinish(conn_);
        conn_ = PQconnectdb(url.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) return Fail(error);
        Result quiet(PQexec(conn_, "SET client_min_messages = warning"));
        Result tr(PQexec(conn_, kSchema.c_str()));
        if (tr.Status() != PGRES_TUPLES_OK && tr.Status() != PGRES_COMMAND_OK) return Fail(error);
        const std::pair<const char*, std::string> statements[] = {
            {"record", kRecord},
            {"snapshot", SnapshotSql(source)},
            {"best", kBest},
            {"notify", "SELECT pg_notify($1, $2)"},
            {"bump", kBumpVersion},
            {"names", "SELECT user_id, name FROM players WHERE game = $1 AND user_id = ANY ($2::text[])"},
        };
        for (const auto& [name, sql] : statements)
            if (Result(PQprepare(conn_, name, sql.c_str(), 0, nullptr)).Status() != PGRES_COMMAND_OK)
                return Fail(error);
        return true;
    }
    bool Healthy() const { return PQstatus(conn_) == CONNECTION_OK; }
    PGconn* get() const { return conn_; }
    std::string Error() const { return conn_ ? PQerrorMessage(conn_) : "no connection"; }

    Result Exec(const char* sql) { return Result(PQexec(conn_, sql)); }
    // A statement with parameters that is not worth preparing (the operator's commands).
    Result Exec(const std::string& sql, const std::vector<std::string>& params) {
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p.c_str());
        return Result(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0));
    }
    Result Prepared(const char* name, const std::vector<std::string>& params) {
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p.c_str());
        return Result(
            PQexecPrepared(conn_, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
    }

    std::optional<Snapshot> Load(int game) {
        Result r = Prepared("snapshot", {std::to_string(game)});
        if (r.Status() != PGRES_TUPLES_OK) return std::nullopt;
        Snapshot snapshot;
        for (int row = 0; row < PQntuples(r.r); ++row) {
            if (!PQgetisnull(r.r, row, 6))
                snapshot.version = std::strtoll(PQgetvalue(r.r, row, 6), nullptr, 10);
            if (PQgetisnull(r.r, row, 1)) continue;
            int t = std::atoi(PQgetvalue(r.r, row, 0));
            snapshot.boards[t - 1].push_back(BoardEntry{PQgetvalue(r.r, row, 1), PQgetvalue(r.r, row, 2),
                                                        Number(r.r, row, 3), Number(r.r, row, 4),
                                                        Number(r.r, row, 5)});
        }
        return snapshot;
    }

    static int64_t Number(PGresult* r, int row, int col) {
        return std::strtoll(PQgetvalue(r, row, col), nullptr, 10);
    }

    // A row of kSelectEntry.
    static AdminEntry Entry(PGresult* r, int row) {
        auto flag = [&](int col) { return PQgetvalue(r, row, col)[0] == 't'; };
        return AdminEntry{BoardEntry{PQgetvalue(r, row, 0), PQgetvalue(r, row, 1), Number(r, row, 2),
                                     Number(r, row, 3), Number(r, row, 4)},
                          flag(5), flag(6)};
    }

private:
    bool Fail(std::string& error) {
        error = Error();
        return false;
    }
    PGconn* conn_ = nullptr;
};

class PostgresStorage final : public Storage {
public:
    ~PostgresStorage() override {
        stopWatch_ = true;
        if (watcher_.joinable()) watcher_.join();
    }

    bool Open(const std::string& url, BoardSource source, std::string& error) {
        url_ = url;
        source_ = source;
        return conn_.Open(url, source, error);
    }

    bool Record(std::span<const Submission> batch, int64_t now, Versions& written) override {
        std::vector<Submission> merged = MergeByPlayer(batch);
        for (int attempt = 0; attempt < kRetries; ++attempt) {
            if (!Connected()) continue;
            if (TryRecord(merged, now, written)) return true;
            if (retryable_.empty()) return false;
        }
        return false;
    }

    std::optional<Snapshot> Load(int game) override {
        if (!Connected()) return std::nullopt;
        auto snapshot = conn_.Load(game);
        if (!snapshot) lastError_ = conn_.Error();
        return snapshot;
    }

    std::optional<std::map<int, Snapshot>> LoadAll() override {
        if (!Connected()) return std::nullopt;
        auto all = LoadAllWith(conn_);
        if (!all) lastError_ = conn_.Error();
        return all;
    }

    std::optional<BoardEntry> Best(int game, int gameType, const std::string& userId) override {
        Result r = conn_.Prepared("best", {std::to_string(game), std::to_string(gameType), userId});
        if (r.Status() != PGRES_TUPLES_OK) return Failed<BoardEntry>();
        if (PQntuples(r.r) == 0) return BoardEntry{userId, "", 0, 0, 0};
        return Connection::Entry(r.r, 0).entry;
    }

    std::optional<std::map<std::string, std::string>> Names(int game,
                                                            std::span<const std::string> userIds) override {
        if (!Connected()) return std::nullopt;
        // User ids are digits only, so they make an array literal as they are.
        std::string ids = "{";
        for (const auto& id : userIds) ids += (ids.size() > 1 ? "," : "") + id;
        Result r = conn_.Prepared("names", {std::to_string(game), ids + "}"});
        if (r.Status() != PGRES_TUPLES_OK) return Failed<std::map<std::string, std::string>>();
        std::map<std::string, std::string> names;
        for (int row = 0; row < PQntuples(r.r); ++row)
            names[PQgetvalue(r.r, row, 0)] = PQgetvalue(r.r, row, 1);
        return names;
    }

    bool Ping() override {
        if (!Connected()) return false;
        if (conn_.Exec("SELECT 1").Status() == PGRES_TUPLES_OK) return true;
        lastError_ = conn_.Error();
        return false;
    }

    // Listens before it returns, so that a load of the boards after it misses no change.
    bool Watch(std::function<void(int, const Snapshot&, bool)> changed) override {
        if (watcher_.joinable()) return false;
        auto listener = std::make_unique<Connection>();
        bool listening = Listen(*listener);
        watcher_ = std::thread([this, changed = std::move(changed), listener = std::move(listener),
                                listening] { WatchLoop(changed, *listener, listening); });
        return true;
    }

    std::optional<std::vector<AdminEntry>> List(int game, int gameType, int count) override {
        Result r = conn_.Exec(kList, {std::to_string(game), std::to_string(gameType), std::to_string(count)});
        if (r.Status() != PGRES_TUPLES_OK) return Failed<std::vector<AdminEntry>>();
        std::vector<AdminEntry> entries;
        for (int row = 0; row < PQntuples(r.r); ++row) entries.push_back(Connection::Entry(r.r, row));
        return entries;
    }

    std::optional<int> Change(const AdminChange& c) override {
        const bool player = c.gameType == 0;
        std::vector<std::string> sql = AdminChangeStatements(c, '$', "true", "false");
        std::vector<std::string> params = {std::to_string(c.game), c.userId};
        if (!player) params.push_back(std::to_string(c.gameType));
        if (conn_.Exec("BEGIN").Status() != PGRES_COMMAND_OK) return Failed<int>();
        int touched = 0;
        for (const auto& text : sql) {
            Result r = conn_.Exec(text, params);
            if (r.Status() != PGRES_COMMAND_OK) return Failed<int>();
            touched += std::atoi(PQcmdTuples(r.r));
        }
        Versions written{{c.game, 0}};
        if (!Announce(written) || conn_.Exec("COMMIT").Status() != PGRES_COMMAND_OK) return Failed<int>();
        return touched;
    }

    std::string LastError() const override { return lastError_; }

private:
    bool Connected() {
        if (conn_.Healthy()) return true;
        std::string error;
        if (conn_.Open(url_, source_, error)) return true;
        lastError_ = error;
        return false;
    }

    // Sets retryable_ when the failure is worth another attempt (lost connection, deadlock).
    bool TryRecord(const std::vector<Submission>& merged, int64_t now, Versions& written) {
        retryable_.clear();
        written.clear();
        std::vector<std::vector<std::string>> columns(kRecordColumns);
        for (const Submission& s : merged) {
            columns[0].push_back(std::to_string(s.game));
            columns[1].push_back(s.userId);
            columns[2].push_back(s.name);
            for (int t = 0; t < kGameTypes; ++t) {
                columns[3 + 2 * t].push_back(std::to_string(s.best[t].score));
                columns[4 + 2 * t].push_back(std::to_string(s.best[t].awards));
            }
        }
        std::vector<std::string> params;
        for (const auto& column : columns) params.push_back(ArrayLiteral(column));
        params.insert(params.end(), {std::to_string(now), writer_, kChannel});
        Result r = conn_.Prepared("record", params);
        if (r.Status() != PGRES_TUPLES_OK) return Failed(r.SqlState()), false;
        for (int row = 0; row < PQntuples(r.r); ++row)
            written[std::atoi(PQgetvalue(r.r, row, 0))] = Connection::Number(r.r, row, 1);
        return true;
    }

    // Inside the admin command's transaction: moves each game's version on and tells the listeners.
    bool Announce(Versions& games) {
        for (auto& [game, version] : games) {
            Result bump = conn_.Prepared("bump", {std::to_string(game), writer_});
            if (bump.Status() != PGRES_TUPLES_OK) return Failed(bump.SqlState()), false;
            version = std::strtoll(PQgetvalue(bump.r, 0, 0), nullptr, 10);
            Result r = conn_.Prepared(
                "notify", {kChannel, std::to_string(game) + " " + std::to_string(version) + " " + writer_});
            if (r.Status() != PGRES_TUPLES_OK) return Failed(r.SqlState()), false;
        }
        return true;
    }

    template <class T = bool>
    std::optional<T> Failed(const std::string& sqlState = "") {
        lastError_ = conn_.Error();
        while (!lastError_.empty() && lastError_.back() == '\n') lastError_.pop_back();
        bool lost = !conn_.Healthy();
        if (!lost && PQtransactionStatus(conn_.get()) != PQTRANS_IDLE)
            PQclear(PQexec(conn_.get(), "ROLLBACK"));
        if (lost || sqlState == "40P01" || sqlState == "40001") retryable_ = lastError_;
        return std::nullopt;
    }

    // Runs on the writer's connection or the watcher's, so it leaves lastError_ to the caller.
    static std::optional<std::map<int, Snapshot>> LoadAllWith(Connection& conn) {
        Result r = conn.Exec("SELECT DISTINCT game FROM scores");
        if (r.Status() != PGRES_TUPLES_OK) return std::nullopt;
        std::map<int, Snapshot> all;
        for (int row = 0; row < PQntuples(r.r); ++row) {
            int game = std::atoi(PQgetvalue(r.r, row, 0));
            auto snapshot = conn.Load(game);
            if (!snapshot) return std::nullopt;
            all[game] = std::move(*snapshot);
        }
        return all;
    }

    bool Listen(Connection& listener) {
        std::string error;
        if (listener.Open(url_, source_, error) &&
            listener.Exec((std::string("LISTEN ") + kChannel).c_str()).Status() == PGRES_COMMAND_OK)
            return true;
        LogThrottled("watch", "cannot listen for other writers' changes: " + listener.Error());
        return false;
    }

    // Waits for other writers' changes; after a lost connection it reconnects and reloads every board,
    // since notifications sent meanwhile are gone. Its own writes it skips: the writer loaded those.
    void WatchLoop(const std::function<void(int, const Snapshot&, bool)>& changed, Connection& listener,
                   bool listening) {
        while (!stopWatch_) {
            if (!listening) {
                listening = Listen(listener);
                if (!listening) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(kWatchPollMs * 4));
                    continue;
                }
                if (auto all = LoadAllWith(listener))
                    for (const auto& [game, snapshot] : *all) changed(game, snapshot, true);
            }
            pollfd p{PQsocket(listener.get()), POLLIN, 0};
            if (poll(&p, 1, kWatchPollMs) <= 0) continue;
            if (!PQconsumeInput(listener.get())) {
                listening = false;
                continue;
            }
            std::map<int, bool> games;  // changed by others, and whether any of them voids
            while (PGnotify* n = PQnotifies(listener.get())) {
                char writer[64] = {};
                int game = 0;
                long long version = 0;
                bool read = std::sscanf(n->extra, "%d %lld %63s", &game, &version, writer) == 3;
                if (!read || writer_ != writer) {
                    bool voids = !read || !std::string_view(writer).starts_with(kRunsWriterPrefix);
                    games[game] = games[game] || voids;
                }
                PQfreemem(n);
            }
            for (const auto& [game, voids] : games) {
                if (auto snapshot = listener.Load(game))
                    changed(game, *snapshot, voids);
                else
                    LogThrottled("load", "cannot load the boards of game " + std::to_string(game) + ": " +
                                             listener.Error());
            }
        }
    }

    std::string url_;
    BoardSource source_ = BoardSource::All;
    const std::string writer_ = NewWriterId();
    Connection conn_;
    std::string lastError_, retryable_;
    std::atomic<bool> stopWatch_{false};
    std::thread watcher_;
};

}  // namespace

std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, std::string& error, BoardSource source) {
    auto storage = std::make_unique<PostgresStorage>();
    if (!storage->Open(url, source, error)) return nullptr;
    return storage;
}

}  // namespace scores
