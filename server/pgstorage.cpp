// The shared backend: a PostgreSQL database that several server instances may use at once. Each write
// transaction announces the games it changed with NOTIFY, and Watch keeps a second connection
// listening so every instance refreshes its in-memory boards.
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <tuple>
#include <vector>

#include "server/storage.h"

namespace scores {
namespace {

constexpr const char* kChannel = "cratecrawl_scores";
constexpr int kSchemaLock = 545;  // advisory lock that serialises schema creation between instances
constexpr int kRetries = 3;       // a dropped connection or a deadlock gets the batch tried again
constexpr int kWatchPollMs = 250;

constexpr Oid kInt4 = 23, kInt8 = 20, kText = 25;

const std::string kSchema = "SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + R"();
CREATE TABLE IF NOT EXISTS players (
  game INTEGER NOT NULL, user_id TEXT NOT NULL, name TEXT NOT NULL,
  PRIMARY KEY (game, user_id));
CREATE TABLE IF NOT EXISTS scores (
  game INTEGER NOT NULL, game_type INTEGER NOT NULL, user_id TEXT NOT NULL,
  score BIGINT NOT NULL, awards BIGINT NOT NULL, achieved BIGINT NOT NULL,
  PRIMARY KEY (game, game_type, user_id));
CREATE INDEX IF NOT EXISTS scores_board ON scores (game, game_type, score DESC, achieved, user_id);
)";

// One statement per submission: the player's newest name, then each difficulty's best run.
constexpr const char* kRecord = R"(
WITH player AS (
  INSERT INTO players (game, user_id, name) VALUES ($1, $2, $3)
  ON CONFLICT (game, user_id) DO UPDATE SET name = EXCLUDED.name)
INSERT INTO scores (game, game_type, user_id, score, awards, achieved)
SELECT $1, t.game_type, $2, t.score, t.awards, $10
FROM (VALUES (1, $4::bigint, $5::bigint), (2, $6::bigint, $7::bigint), (3, $8::bigint, $9::bigint))
  AS t (game_type, score, awards)
WHERE t.score > 0
ON CONFLICT (game, game_type, user_id) DO UPDATE
SET score = EXCLUDED.score, awards = EXCLUDED.awards, achieved = EXCLUDED.achieved
WHERE EXCLUDED.score > scores.score)";
constexpr Oid kRecordTypes[] = {kInt4, kText, kText, kInt8, kInt8, kInt8, kInt8, kInt8, kInt8, kInt8};

const std::string kSelectEntry =
    "SELECT user_id, name, score, awards, achieved FROM scores JOIN players USING (game, user_id) ";
const std::string kTopFive = kSelectEntry + "WHERE game = $1 AND game_type = $2 ORDER BY " + kBoardOrder +
                             " LIMIT " + std::to_string(kPlaces);
const std::string kBest = kSelectEntry + "WHERE game = $1 AND game_type = $2 AND user_id = $3";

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

    bool Open(const std::string& url, std::string& error) {
        PQfinish(conn_);
        conn_ = PQconnectdb(url.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) return Fail(error);
        Result quiet(PQexec(conn_, "SET client_min_messages = warning"));
        Result tr(PQexec(conn_, kSchema.c_str()));
        if (tr.Status() != PGRES_TUPLES_OK && tr.Status() != PGRES_COMMAND_OK) return Fail(error);
        Result prepared(PQprepare(conn_, "record", kRecord, std::size(kRecordTypes), kRecordTypes));
        Result top(PQprepare(conn_, "top", kTopFive.c_str(), 0, nullptr));
        Result best(PQprepare(conn_, "best", kBest.c_str(), 0, nullptr));
        Result notify(PQprepare(conn_, "notify", "SELECT pg_notify($1, $2)", 0, nullptr));
        if (prepared.Status() != PGRES_COMMAND_OK || top.Status() != PGRES_COMMAND_OK ||
            best.Status() != PGRES_COMMAND_OK || notify.Status() != PGRES_COMMAND_OK)
            return Fail(error);
        return true;
    }
    bool Healthy() const { return PQstatus(conn_) == CONNECTION_OK; }
    PGconn* get() const { return conn_; }
    std::string Error() const { return conn_ ? PQerrorMessage(conn_) : "no connection"; }

    Result Exec(const char* sql) { return Result(PQexec(conn_, sql)); }
    Result Prepared(const char* name, const std::vector<std::string>& params) {
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p.c_str());
        return Result(
            PQexecPrepared(conn_, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
    }

    std::optional<Boards> Load(int game) {
        Boards boards;
        for (int t = 0; t < kGameTypes; ++t) {
            Result r = Prepared("top", {std::to_string(game), std::to_string(t + 1)});
            if (r.Status() != PGRES_TUPLES_OK) return std::nullopt;
            for (int row = 0; row < PQntuples(r.r); ++row) boards[t].push_back(Entry(r.r, row));
        }
        return boards;
    }

    static BoardEntry Entry(PGresult* r, int row) {
        auto num = [&](int col) { return std::strtoll(PQgetvalue(r, row, col), nullptr, 10); };
        return BoardEntry{PQgetvalue(r, row, 0), PQgetvalue(r, row, 1), num(2), num(3), num(4)};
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

    bool Open(const std::string& url, std::string& error) {
        url_ = url;
        return conn_.Open(url, error);
    }

    bool Record(std::span<const Submission> batch, int64_t now) override {
        // A fixed order of rows keeps concurrent instances from deadlocking each other.
        std::vector<const Submission*> order;
        for (const auto& s : batch)
            if (s.special == 0) order.push_back(&s);
        std::sort(order.begin(), order.end(), [](const Submission* a, const Submission* b) {
            return std::tie(a->game, a->userId) < std::tie(b->game, b->userId);
        });
        for (int attempt = 0; attempt < kRetries; ++attempt) {
            if (!conn_.Healthy() && !Reconnect()) continue;
            if (TryRecord(order, now)) return true;
            if (retryable_.empty()) return false;
        }
        return false;
    }

    std::optional<Boards> Load(int game) override {
        if (!conn_.Healthy() && !Reconnect()) return std::nullopt;
        auto boards = conn_.Load(game);
        if (!boards) lastError_ = conn_.Error();
        return boards;
    }

    std::optional<std::map<int, Boards>> LoadAll() override {
        auto all = LoadAllWith(conn_);
        if (!all) lastError_ = conn_.Error();
        return all;
    }

    std::optional<BoardEntry> Best(int game, int gameType, const std::string& userId) override {
        Result r = conn_.Prepared("best", {std::to_string(game), std::to_string(gameType), userId});
        if (r.Status() != PGRES_TUPLES_OK) {
            lastError_ = conn_.Error();
            return std::nullopt;
        }
        if (PQntuples(r.r) == 0) return BoardEntry{userId, "", 0, 0, 0};
        return Connection::Entry(r.r, 0);
    }

    bool Watch(std::function<void(int, const Boards&)> changed) override {
        if (watcher_.joinable()) return false;
        watcher_ = std::thread([this, changed = std::move(changed)] { WatchLoop(changed); });
        return true;
    }

    std::string LastError() const override { return lastError_; }

private:
    bool Reconnect() {
        std::string error;
        if (conn_.Open(url_, error)) return true;
        lastError_ = error;
        return false;
    }

    // Sets retryable_ when the failure is worth another attempt (lost connection, deadlock).
    bool TryRecord(const std::vector<const Submission*>& order, int64_t now) {
        retryable_.clear();
        if (conn_.Exec("BEGIN").Status() != PGRES_COMMAND_OK) return Failed();
        std::vector<int> games;
        for (const Submission* s : order) {
            std::vector<std::string> params = {std::to_string(s->game), s->userId, s->name};
            for (const auto& run : s->best) {
                params.push_back(std::to_string(run.score));
                params.push_back(std::to_string(run.awards));
            }
            params.push_back(std::to_string(now));
            Result r = conn_.Prepared("record", params);
            if (r.Status() != PGRES_COMMAND_OK) return Failed(r.SqlState());
            if (games.empty() || games.back() != s->game) games.push_back(s->game);
        }
        for (int game : games) {
            Result r = conn_.Prepared("notify", {kChannel, std::to_string(game)});
            if (r.Status() != PGRES_TUPLES_OK) return Failed(r.SqlState());
        }
        Result commit = conn_.Exec("COMMIT");
        if (commit.Status() != PGRES_COMMAND_OK) return Failed(commit.SqlState());
        return true;
    }

    bool Failed(const std::string& sqlState = "") {
        lastError_ = conn_.Error();
        bool lost = !conn_.Healthy();
        if (!lost) PQclear(PQexec(conn_.get(), "ROLLBACK"));
        if (lost || sqlState == "40P01" || sqlState == "40001") retryable_ = lastError_;
        return false;
    }

    // Runs on the writer's connection or the watcher's, so it leaves lastError_ to the caller.
    static std::optional<std::map<int, Boards>> LoadAllWith(Connection& conn) {
        Result r = conn.Exec("SELECT DISTINCT game FROM scores");
        if (r.Status() != PGRES_TUPLES_OK) return std::nullopt;
        std::map<int, Boards> all;
        for (int row = 0; row < PQntuples(r.r); ++row) {
            int game = std::atoi(PQgetvalue(r.r, row, 0));
            auto boards = conn.Load(game);
            if (!boards) return std::nullopt;
            all[game] = std::move(*boards);
        }
        return all;
    }

    // Listens for other writers' changes; after a lost connection it reconnects and reloads every board,
    // since notifications sent meanwhile are gone.
    void WatchLoop(const std::function<void(int, const Boards&)>& changed) {
        Connection listener;
        bool listening = false;
        while (!stopWatch_) {
            if (!listening) {
                std::string error;
                listening =
                    listener.Open(url_, error) &&
                    listener.Exec((std::string("LISTEN ") + kChannel).c_str()).Status() == PGRES_COMMAND_OK;
                if (!listening) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(kWatchPollMs * 4));
                    continue;
                }
                if (auto all = LoadAllWith(listener))
                    for (const auto& [game, boards] : *all) changed(game, boards);
            }
            pollfd p{PQsocket(listener.get()), POLLIN, 0};
            if (poll(&p, 1, kWatchPollMs) <= 0) continue;
            if (!PQconsumeInput(listener.get())) {
                listening = false;
                continue;
            }
            std::vector<int> games;
            while (PGnotify* n = PQnotifies(listener.get())) {
                int game = std::atoi(n->extra);
                if (std::find(games.begin(), games.end(), game) == games.end()) games.push_back(game);
                PQfreemem(n);
            }
            for (int game : games)
                if (auto boards = listener.Load(game)) changed(game, *boards);
        }
    }

    std::string url_;
    Connection conn_;
    std::string lastError_, retryable_;
    std::atomic<bool> stopWatch_{false};
    std::thread watcher_;
};

}  // namespace

std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, std::string& error) {
    auto storage = std::make_unique<PostgresStorage>();
    if (!storage->Open(url, error)) return nullptr;
    return storage;
}

}  // namespace scores
