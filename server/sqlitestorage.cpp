// The embedded backend: one SQLite file in WAL mode with full sync, so a committed write survives a
// crash of the process or the machine. Writes take the write lock up front (BEGIN IMMEDIATE).
// A background thread on a connection of its own runs the checkpoints, so a commit never waits for
// one, and notices changes made by other writers of the file (the admin command).
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "server/storage.h"

namespace scores {
namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr auto kBackgroundEvery = std::chrono::milliseconds(500);
constexpr auto kBusyPoll = std::chrono::microseconds(250);

// Waits for the write lock that another connection holds (the run proofs' writes, the admin command).
// SQLite's own timed handler sleeps ever longer, 1, 2, 5, 10 ms and on, so a batch of scores often
// slept on well after a proof's short write had let go of the lock (20 ms where 5 would do); asking
// again every quarter millisecond takes the lock within that of its release, up to the same limit.
int AwaitLock(void*, int tries) {
    thread_local std::chrono::steady_clock::time_point since;
    auto now = std::chrono::steady_clock::now();
    if (tries == 0) since = now;
    if (now - since >= std::chrono::milliseconds(kBusyTimeoutMs)) return 0;
    std::this_thread::sleep_for(kBusyPoll);
    return 1;
}

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS players (
  game INTEGER NOT NULL, user_id TEXT NOT NULL, name TEXT NOT NULL,
  PRIMARY KEY (game, user_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS scores (
  game INTEGER NOT NULL, game_type INTEGER NOT NULL, user_id TEXT NOT NULL,
  score INTEGER NOT NULL, awards INTEGER NOT NULL, achieved INTEGER NOT NULL,
  PRIMARY KEY (game, game_type, user_id)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS scores_board ON scores (game, game_type, score DESC, achieved, user_id);
CREATE TABLE IF NOT EXISTS versions (
  game INTEGER PRIMARY KEY, version INTEGER NOT NULL, writer TEXT NOT NULL,
  voided INTEGER NOT NULL DEFAULT 0);
)";
// Columns added after the first release; files made before get them on opening.
constexpr std::pair<const char*, const char*> kAddedColumns[] = {
    {"players", "hidden"}, {"scores", "hidden"}, {"versions", "voided"}};

constexpr const char* kUpsertPlayer =
    "INSERT INTO players (game, user_id, name) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (game, user_id) DO UPDATE SET name = excluded.name";
constexpr const char* kUpsertScore =
    "INSERT INTO scores (game, game_type, user_id, score, awards, achieved) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
    "ON CONFLICT (game, game_type, user_id) DO UPDATE "
    "SET score = excluded.score, awards = excluded.awards, achieved = excluded.achieved "
    "WHERE excluded.score > scores.score";
// `voided` is the last version of a change that may have renamed, lowered or removed stored scores: the
// operator's (?3 = 1). The file has one server, whose own writes need no such mark, and the run stores'
// verdicts only add.
constexpr const char* kBumpVersion =
    "INSERT INTO versions (game, version, writer, voided) VALUES (?1, 1, ?2, ?3) "
    "ON CONFLICT (game) DO UPDATE SET version = version + 1, writer = excluded.writer, "
    "voided = CASE WHEN ?3 THEN version + 1 ELSE voided END RETURNING version";
constexpr const char* kVersions = "SELECT game, version, voided FROM versions";
const std::string kSelectEntry =
    "SELECT user_id, name, score, awards, achieved, s.hidden, p.hidden "
    "FROM scores s JOIN players p USING (game, user_id) ";
std::string TopFive(BoardSource source) {
    return "SELECT user_id, name, score, awards, achieved, s.hidden, p.hidden FROM " +
           std::string(BoardTable(source)) +
           " s JOIN players p USING (game, user_id) "
           "WHERE game = ?1 AND game_type = ?2 AND NOT s.hidden AND NOT p.hidden ORDER BY " +
           kBoardOrder + " LIMIT " + std::to_string(kPlaces);
}
const std::string kBest = kSelectEntry + "WHERE game = ?1 AND game_type = ?2 AND user_id = ?3";
const std::string kList =
    kSelectEntry + "WHERE game = ?1 AND game_type = ?2 ORDER BY " + kBoardOrder + " LIMIT ?3";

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

AdminEntry ReadEntry(sqlite3_stmt* st) {
    auto text = [&](int col) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        return std::string(p ? p : "", sqlite3_column_bytes(st, col));
    };
    return AdminEntry{BoardEntry{text(0), text(1), sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 3),
                                 sqlite3_column_int64(st, 4)},
                      sqlite3_column_int(st, 5) != 0, sqlite3_column_int(st, 6) != 0};
}

// One connection with the statements every user of the file needs.
class Db {
public:
    bool Open(const std::string& path, bool create, BoardSource source, std::string& error) {
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(path.c_str(), &conn_.p, flags, nullptr) != SQLITE_OK) {
            error = "cannot open " + path + ": " + (conn_ ? sqlite3_errmsg(conn_) : "out of memory");
            return false;
        }
        sqlite3_busy_handler(conn_, AwaitLock, nullptr);
        if ((create && !CreateSchema()) || !topFive_.Prepare(conn_, TopFive(source)) ||
            !version_.Prepare(conn_, "SELECT version FROM versions WHERE game = ?1")) {
            error = path + ": " + sqlite3_errmsg(conn_);
            return false;
        }
        return true;
    }

    sqlite3* get() const { return conn_; }

    bool Exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(conn_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
        lastError = message ? message : sqlite3_errmsg(conn_);
        sqlite3_free(message);
        return false;
    }
    bool Step(sqlite3_stmt* st) {
        if (sqlite3_step(st) == SQLITE_DONE) return true;
        lastError = sqlite3_errmsg(conn_);
        return false;
    }
    // Ends a failed transaction, keeping the cause.
    bool Rollback() {
        std::string cause = lastError;
        if (!sqlite3_get_autocommit(conn_)) Exec("ROLLBACK");
        lastError = cause;
        return false;
    }
    template <class T>
    std::optional<T> Failed() {
        lastError = sqlite3_errmsg(conn_);
        if (!sqlite3_get_autocommit(conn_)) Rollback();
        return std::nullopt;
    }

    // Reads the version and the boards in one transaction, so they belong together.
    std::optional<Snapshot> Load(int game) {
        if (!Exec("BEGIN")) return std::nullopt;
        Snapshot snapshot;
        sqlite3_stmt* st = version_.Bind(game);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) snapshot.version = sqlite3_column_int64(st, 0);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed<Snapshot>();
        sqlite3_reset(st);
        for (int t = 0; t < kGameTypes; ++t) {
            st = topFive_.Bind(game, t + 1);
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) snapshot.boards[t].push_back(ReadEntry(st).entry);
            if (rc != SQLITE_DONE) return Failed<Snapshot>();
        }
        sqlite3_reset(st);
        if (!Exec("COMMIT")) return Rollback(), std::nullopt;
        return snapshot;
    }

    std::string lastError;

private:
    bool CreateSchema() {
        if (!Exec("PRAGMA journal_mode = WAL") || !Exec("PRAGMA synchronous = FULL") ||
            !Exec("PRAGMA wal_autocheckpoint = 0") || !Exec(kSchema))
            return false;
        for (const auto& [table, column] : kAddedColumns) {
            Statement has;
            if (!has.Prepare(conn_, std::string("SELECT 1 FROM pragma_table_info('") + table +
                                        "') WHERE name = '" + column + "'"))
                return false;
            int rc = sqlite3_step(has.get());
            if (rc == SQLITE_DONE && !Exec((std::string("ALTER TABLE ") + table + " ADD COLUMN " + column +
                                            " INTEGER NOT NULL DEFAULT 0")
                                               .c_str()))
                return false;
        }
        return true;
    }

    // Declared first so that it closes after every statement has been finalised.
    struct Connection {
        sqlite3* p = nullptr;
        ~Connection() { sqlite3_close(p); }
        operator sqlite3*() const { return p; }
    } conn_;

public:
    Statement topFive_, version_;
};

class SqliteStorage final : public Storage {
public:
    ~SqliteStorage() override {
        {
            std::lock_guard lock(backgroundMutex_);
            stopping_ = true;
        }
        backgroundWake_.notify_all();
        if (background_.joinable()) background_.join();
    }

    bool Open(const std::string& path, BoardSource source, std::string& error) {
        path_ = path;
        source_ = source;
        if (!db_.Open(path, true, source, error) || !upsertPlayer_.Prepare(db_.get(), kUpsertPlayer) ||
            !upsertScore_.Prepare(db_.get(), kUpsertScore) || !bump_.Prepare(db_.get(), kBumpVersion) ||
            !best_.Prepare(db_.get(), kBest) ||
            !name_.Prepare(db_.get(), "SELECT name FROM players WHERE game = ?1 AND user_id = ?2")) {
            if (error.empty()) error = path + ": " + sqlite3_errmsg(db_.get());
            return false;
        }
        return true;
    }

    bool Record(std::span<const Submission> batch, int64_t now, Versions& written) override {
        written.clear();
        if (!db_.Exec("BEGIN IMMEDIATE")) return false;
        for (const Submission& s : batch) {
            if (s.special != 0) continue;
            if (!db_.Step(upsertPlayer_.Bind(s.game, s.userId, s.name))) return db_.Rollback();
            for (int t = 0; t < kGameTypes; ++t) {
                const BestRun& run = s.best[t];
                if (run.score > 0 &&
                    !db_.Step(upsertScore_.Bind(s.game, t + 1, s.userId, run.score, run.awards, now)))
                    return db_.Rollback();
            }
            written[s.game] = 0;
        }
        for (auto& [game, version] : written)
            if (!BumpVersion(game, version, false)) return db_.Rollback();
        // Known as this storage's own before anyone can read them: the background thread must never take
        // them for another writer's.
        MarkOwn(written, true);
        if (db_.Exec("COMMIT")) return true;
        MarkOwn(written, false);
        return db_.Rollback();
    }

    std::optional<Snapshot> Load(int game) override { return db_.Load(game); }

    std::optional<std::map<int, Snapshot>> LoadAll() override {
        Statement games;
        if (!games.Prepare(db_.get(), "SELECT DISTINCT game FROM scores"))
            return db_.Failed<std::map<int, Snapshot>>();
        std::map<int, Snapshot> all;
        int rc;
        while ((rc = sqlite3_step(games.get())) == SQLITE_ROW) all[sqlite3_column_int(games.get(), 0)];
        if (rc != SQLITE_DONE) return db_.Failed<std::map<int, Snapshot>>();
        for (auto& [game, snapshot] : all) {
            auto loaded = Load(game);
            if (!loaded) return std::nullopt;
            snapshot = std::move(*loaded);
        }
        return all;
    }

    std::optional<BoardEntry> Best(int game, int gameType, const std::string& userId) override {
        sqlite3_stmt* st = best_.Bind(game, gameType, userId);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) return ReadEntry(st).entry;
        if (rc == SQLITE_DONE) return BoardEntry{userId, "", 0, 0, 0};
        return db_.Failed<BoardEntry>();
    }

    std::optional<std::map<std::string, std::string>> Names(int game,
                                                            std::span<const std::string> userIds) override {
        std::map<std::string, std::string> names;
        for (const std::string& id : userIds) {
            sqlite3_stmt* st = name_.Bind(game, id);
            int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW)
                names[id] = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            else if (rc != SQLITE_DONE)
                return db_.Failed<std::map<std::string, std::string>>();
        }
        return names;
    }

    bool Ping() override { return db_.Exec("SELECT 1 FROM versions LIMIT 1"); }

    bool Watch(std::function<void(int, const Snapshot&, bool)> changed) override {
        if (background_.joinable()) return false;
        // Versions seen now count as known, so only later changes are reported.
        std::map<int, int64_t> seen;
        Statement versions;
        if (versions.Prepare(db_.get(), kVersions))
            while (sqlite3_step(versions.get()) == SQLITE_ROW)
                seen[sqlite3_column_int(versions.get(), 0)] = sqlite3_column_int64(versions.get(), 1);
        background_ = std::thread(
            [this, changed = std::move(changed), seen = std::move(seen)] { Background(changed, seen); });
        return true;
    }

    std::optional<std::vector<AdminEntry>> List(int game, int gameType, int count) override {
        Statement list;
        if (!list.Prepare(db_.get(), kList)) return db_.Failed<std::vector<AdminEntry>>();
        sqlite3_stmt* st = list.Bind(game, gameType, count);
        std::vector<AdminEntry> entries;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) entries.push_back(ReadEntry(st));
        if (rc != SQLITE_DONE) return db_.Failed<std::vector<AdminEntry>>();
        return entries;
    }

    std::optional<int> Change(const AdminChange& c) override {
        const bool player = c.gameType == 0;
        std::vector<std::string> sql = AdminChangeStatements(c, '?', "1", "0");
        if (!db_.Exec("BEGIN IMMEDIATE")) return std::nullopt;
        int touched = 0;
        for (const auto& text : sql) {
            Statement st;
            if (!st.Prepare(db_.get(), text)) return db_.Failed<int>();
            if (!db_.Step(player ? st.Bind(c.game, c.userId) : st.Bind(c.game, c.userId, c.gameType)))
                return db_.Rollback(), std::nullopt;
            touched += sqlite3_changes(db_.get());
        }
        int64_t version = 0;
        if (!BumpVersion(c.game, version, true) || !db_.Exec("COMMIT")) return db_.Rollback(), std::nullopt;
        return touched;
    }

    std::string LastError() const override { return db_.lastError; }

private:
    bool BumpVersion(int game, int64_t& version, bool voids) {
        sqlite3_stmt* st = bump_.Bind(game, writer_, voids ? 1 : 0);
        if (sqlite3_step(st) != SQLITE_ROW) return db_.Failed<int>(), false;
        version = sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
        return true;
    }

    // Copies the log back into the database file now and then (a passive checkpoint never blocks the
    // writer), and reports the games whose version moved by writes other than this storage's own.
    void Background(const std::function<void(int, const Snapshot&, bool)>& changed,
                    std::map<int, int64_t> seen) {
        Db db;
        std::string error;
        if (!db.Open(path_, false, source_, error)) return;
        Statement versions;
        if (!versions.Prepare(db.get(), kVersions)) return;
        std::unique_lock lock(backgroundMutex_);
        while (!backgroundWake_.wait_for(lock, kBackgroundEvery, [this] { return stopping_; })) {
            lock.unlock();
            sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            std::map<int, std::pair<int64_t, int64_t>> now;  // version, voided
            sqlite3_stmt* st = versions.get();
            while (sqlite3_step(st) == SQLITE_ROW)
                now[sqlite3_column_int(st, 0)] = {sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2)};
            sqlite3_reset(st);
            std::map<int, bool> moved;  // and whether a change among them voids
            lock.lock();
            for (const auto& [game, versions] : now) {
                const auto [version, voided] = versions;
                // Own versions in (seen, version]; any other one there is another writer's.
                auto& own = ownVersions_[game];
                auto end = own.upper_bound(version);
                auto mine = std::distance(own.upper_bound(seen[game]), end);
                if (version - seen[game] > mine) moved[game] = voided > seen[game];
                own.erase(own.begin(), end);
                seen[game] = version;
            }
            lock.unlock();
            for (const auto& [game, voids] : moved)
                if (auto snapshot = db.Load(game)) changed(game, *snapshot, voids);
            lock.lock();
        }
    }

    void MarkOwn(const Versions& versions, bool own) {
        std::lock_guard lock(backgroundMutex_);
        for (const auto& [game, version] : versions) {
            if (own)
                ownVersions_[game].insert(version);
            else
                ownVersions_[game].erase(version);
        }
    }

    std::string path_;
    BoardSource source_ = BoardSource::All;
    const std::string writer_ = NewWriterId();
    Db db_;
    Statement upsertPlayer_, upsertScore_, bump_, best_, name_;
    std::mutex backgroundMutex_;
    std::condition_variable backgroundWake_;
    bool stopping_ = false;
    std::map<int, std::set<int64_t>> ownVersions_;  // per game, written here and not yet looked at
    std::thread background_;
};

}  // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, std::string& error, BoardSource source) {
    auto storage = std::make_unique<SqliteStorage>();
    if (!storage->Open(path, source, error)) return nullptr;
    return storage;
}

}  // namespace scores
