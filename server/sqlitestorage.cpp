// The embedded backend: one SQLite file in WAL mode with full sync, so a committed write survives a
// crash of the process or the machine. Writes take the write lock up front (BEGIN IMMEDIATE).
// Checkpoints run on a thread of their own, so a commit never waits for one.
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/storage.h"

namespace scores {
namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr auto kCheckpointEvery = std::chrono::milliseconds(500);

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS players (
  game INTEGER NOT NULL, user_id TEXT NOT NULL, name TEXT NOT NULL,
  PRIMARY KEY (game, user_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS scores (
  game INTEGER NOT NULL, game_type INTEGER NOT NULL, user_id TEXT NOT NULL,
  score INTEGER NOT NULL, awards INTEGER NOT NULL, achieved INTEGER NOT NULL,
  PRIMARY KEY (game, game_type, user_id)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS scores_board ON scores (game, game_type, score DESC, achieved, user_id);
)";

constexpr const char* kUpsertPlayer =
    "INSERT INTO players (game, user_id, name) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (game, user_id) DO UPDATE SET name = excluded.name";
constexpr const char* kUpsertScore =
    "INSERT INTO scores (game, game_type, user_id, score, awards, achieved) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
    "ON CONFLICT (game, game_type, user_id) DO UPDATE "
    "SET score = excluded.score, awards = excluded.awards, achieved = excluded.achieved "
    "WHERE excluded.score > scores.score";
const std::string kSelectEntry =
    "SELECT user_id, name, score, awards, achieved FROM scores JOIN players USING (game, user_id) ";
const std::string kTopFive = kSelectEntry + "WHERE game = ?1 AND game_type = ?2 ORDER BY " + kBoardOrder +
                             " LIMIT " + std::to_string(kPlaces);
const std::string kBest = kSelectEntry + "WHERE game = ?1 AND game_type = ?2 AND user_id = ?3";

class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }
    bool Prepare(sqlite3* db, const std::string& sql) {
        return sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) ==
               SQLITE_OK;
    }
    sqlite3_stmt* get() const { return stmt_; }
    // Resets and binds, in order, integers and texts.
    template <class... Args>
    sqlite3_stmt* Bind(const Args&... args) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        int i = 0;
        (BindOne(++i, args), ...);
        return stmt_;
    }

private:
    void BindOne(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
    void BindOne(int i, int v) { sqlite3_bind_int64(stmt_, i, v); }
    void BindOne(int i, const std::string& v) {
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    sqlite3_stmt* stmt_ = nullptr;
};

BoardEntry ReadEntry(sqlite3_stmt* st) {
    auto text = [&](int col) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        return std::string(p ? p : "", sqlite3_column_bytes(st, col));
    };
    return BoardEntry{text(0), text(1), sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 3),
                      sqlite3_column_int64(st, 4)};
}

class SqliteStorage final : public Storage {
public:
    ~SqliteStorage() override {
        {
            std::lock_guard lock(checkpointMutex_);
            stopping_ = true;
        }
        checkpointWake_.notify_all();
        if (checkpointer_.joinable()) checkpointer_.join();
    }

    bool Open(const std::string& path, std::string& error) {
        if (sqlite3_open_v2(path.c_str(), &db_.p,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            error = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
            return false;
        }
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        if (!Exec("PRAGMA journal_mode = WAL") || !Exec("PRAGMA synchronous = FULL") ||
            !Exec("PRAGMA wal_autocheckpoint = 0") || !Exec(kSchema) ||
            !upsertPlayer_.Prepare(db_, kUpsertPlayer) || !upsertScore_.Prepare(db_, kUpsertScore) ||
            !topFive_.Prepare(db_, kTopFive) || !best_.Prepare(db_, kBest)) {
            error = path + ": " + sqlite3_errmsg(db_);
            return false;
        }
        checkpointer_ = std::thread([this, path] { Checkpoints(path); });
        return true;
    }

    bool Record(std::span<const Submission> batch, int64_t now) override {
        if (!Exec("BEGIN IMMEDIATE")) return false;
        for (const Submission& s : batch) {
            if (s.special != 0) continue;
            if (!Step(upsertPlayer_.Bind(s.game, s.userId, s.name))) return Rollback();
            for (int t = 0; t < kGameTypes; ++t) {
                const BestRun& run = s.best[t];
                if (run.score > 0 &&
                    !Step(upsertScore_.Bind(s.game, t + 1, s.userId, run.score, run.awards, now)))
                    return Rollback();
            }
        }
        return Exec("COMMIT") || Rollback();
    }

    std::optional<Boards> Load(int game) override {
        Boards boards;
        for (int t = 0; t < kGameTypes; ++t) {
            sqlite3_stmt* st = topFive_.Bind(game, t + 1);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) boards[t].push_back(ReadEntry(st));
            if (rc != SQLITE_DONE) return Failed<Boards>();
        }
        return boards;
    }

    std::optional<std::map<int, Boards>> LoadAll() override {
        Statement games;
        if (!games.Prepare(db_, "SELECT DISTINCT game FROM scores")) return Failed<std::map<int, Boards>>();
        std::map<int, Boards> all;
        int rc;
        while ((rc = sqlite3_step(games.get())) == SQLITE_ROW) all[sqlite3_column_int(games.get(), 0)];
        if (rc != SQLITE_DONE) return Failed<std::map<int, Boards>>();
        for (auto& [game, boards] : all) {
            auto loaded = Load(game);
            if (!loaded) return std::nullopt;
            boards = std::move(*loaded);
        }
        return all;
    }

    std::optional<BoardEntry> Best(int game, int gameType, const std::string& userId) override {
        sqlite3_stmt* st = best_.Bind(game, gameType, userId);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) return ReadEntry(st);
        if (rc == SQLITE_DONE) return BoardEntry{userId, "", 0, 0, 0};
        return Failed<BoardEntry>();
    }

    bool Watch(std::function<void(int, const Boards&)>) override { return false; }

    std::string LastError() const override { return lastError_; }

private:
    // Copies the log back into the database file now and then, on a connection of its own. A passive
    // checkpoint never blocks the writer.
    void Checkpoints(const std::string& path) {
        Connection db;
        if (sqlite3_open_v2(path.c_str(), &db.p, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK)
            return;
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        std::unique_lock lock(checkpointMutex_);
        while (!checkpointWake_.wait_for(lock, kCheckpointEvery, [this] { return stopping_; }))
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

    bool Exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
        lastError_ = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return false;
    }
    bool Step(sqlite3_stmt* st) {
        if (sqlite3_step(st) == SQLITE_DONE) return true;
        lastError_ = sqlite3_errmsg(db_);
        return false;
    }
    bool Rollback() {
        std::string cause = lastError_;
        if (!sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
        lastError_ = cause;
        return false;
    }
    template <class T>
    std::optional<T> Failed() {
        lastError_ = sqlite3_errmsg(db_);
        return std::nullopt;
    }

    // Declared first so that it closes after every statement has been finalised.
    struct Connection {
        sqlite3* p = nullptr;
        ~Connection() { sqlite3_close(p); }
        operator sqlite3*() const { return p; }
    } db_;
    Statement upsertPlayer_, upsertScore_, topFive_, best_;
    std::string lastError_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool stopping_ = false;
    std::thread checkpointer_;
};

}  // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, std::string& error) {
    auto storage = std::make_unique<SqliteStorage>();
    if (!storage->Open(path, error)) return nullptr;
    return storage;
}

}  // namespace scores
