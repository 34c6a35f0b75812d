// SqlLink over one SQLite connection (the file the scores live in, WAL mode set by the score storage).
#include <sqlite3.h>

#include "server/sqllink.h"

namespace scores {
namespace {

// A statement that meets another connection's lock keeps retrying for up to 5 s before it fails as
// busy.
constexpr int kBusyTimeoutMs = 5000;

class SqliteLink final : public SqlLink {
public:
    ~SqliteLink() override { sqlite3_close(db_); }

    bool Open(const std::string& path, bool waitForDisk, std::string& error) {
        // There is no SQLITE_OPEN_CREATE, so the file must already exist. NOMUTEX suits the
        // one-thread-at-a-time use.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            // A failed open usually still returns a handle that holds the message. Null means only
            // that allocation failed; the destructor closes either.
            error = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
            return false;
        }
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // In WAL mode NORMAL syncs the log only at checkpoints: a commit survives the process, not a
        // power cut.
        return Run(waitForDisk ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL", {});
    }

    bool Execute(const std::string& sql, const std::vector<Param>& params, std::vector<Row>* rows,
                 int* changed) override {
        std::string text = sql;
        // Each $N marker becomes ?N and keeps its number, so "$2" binds as ?2.
        for (char& c : text)
            if (c == '$') c = '?';
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, text.c_str(), -1, &st, nullptr) != SQLITE_OK) return Fail(st);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const Param& p = params[i];
            // SQLite numbers parameters from 1, and ?N binds at index N, so params[0] fills ?1.
            int at = static_cast<int>(i + 1);
            if (p.kind == Param::Kind::Integer)
                sqlite3_bind_int64(st, at, p.integer);
            else if (p.kind == Param::Kind::Text)
                sqlite3_bind_text(st, at, p.text.data(), static_cast<int>(p.text.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_blob(st, at, p.text.data(), static_cast<int>(p.text.size()), SQLITE_TRANSIENT);
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // Without `rows`, every row is still stepped through, so the statement runs to
            // completion.
            if (!rows) continue;
            Row row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // column_blob returns the bytes of any value; integers come back in their text
                // form. NULL or empty values give a null pointer, which is stored as "".
                auto p = static_cast<const char*>(sqlite3_column_blob(st, c));
                row.emplace_back(p ? p : "", sqlite3_column_bytes(st, c));
            }
            rows->push_back(std::move(row));
        }
        // Any code other than DONE is an error; Fail records the message before finalising.
        if (rc != SQLITE_DONE) return Fail(st);
        if (changed) *changed = sqlite3_changes(db_);
        sqlite3_finalize(st);
        return true;
    }

    // IMMEDIATE takes the write lock at once, so a conflict waits out the busy timeout here rather
    // than on a later write.
    bool Begin() override { return Run("BEGIN IMMEDIATE", {}); }
    bool Commit() override {
        if (Run("COMMIT", {})) return true;
        // A failed COMMIT can leave the transaction open; rolling back ends it.
        Rollback();
        return false;
    }
    void Rollback() override {
        // ROLLBACK runs only while a transaction is open (autocommit off), and error_ keeps the
        // original cause.
        std::string cause = error_;
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        error_ = cause;
    }
    bool Postgres() const override { return false; }
    std::string Error() const override { return error_; }

private:
    bool Fail(sqlite3_stmt* st) {
        error_ = sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        return false;
    }
    sqlite3* db_ = nullptr;
    std::string error_;
};

}  // namespace

std::unique_ptr<SqlLink> OpenSqliteLink(const std::string& path, std::string& error, bool waitForDisk) {
    auto link = std::make_unique<SqliteLink>();
    if (!link->Open(path, waitForDisk, error)) return nullptr;
    return link;
}

}  // namespace scores
