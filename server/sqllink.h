// One database connection for the run store, the same calls over SQLite and PostgreSQL: statements are
// written once with $1, $2... markers and parameters that travel apart from the text; rows come back
// as text (a PostgreSQL bytea column already decoded to its bytes). Used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

class SqlLink {
public:
    struct Param {
        enum class Kind { Integer, Text, Blob } kind;
        int64_t integer = 0;
        std::string text;  // the text, or the bytes of a blob
    };
    static Param Int(int64_t v) { return {Param::Kind::Integer, v, {}}; }
    static Param Text(std::string v) { return {Param::Kind::Text, 0, std::move(v)}; }
    static Param Blob(std::string v) { return {Param::Kind::Blob, 0, std::move(v)}; }
    using Row = std::vector<std::string>;

    virtual ~SqlLink() = default;
    // Runs one statement; `rows` (if given) receives its rows, `changed` (if given) the rows it touched.
    bool Run(const std::string& sql, const std::vector<Param>& params, std::vector<Row>* rows = nullptr,
             int* changed = nullptr) {
        return Execute(sql, params, rows, changed);
    }
    // A write transaction: SQLite takes the write lock at once.
    virtual bool Begin() = 0;
    virtual bool Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool Postgres() const = 0;
    virtual std::string Error() const = 0;

protected:
    virtual bool Execute(const std::string& sql, const std::vector<Param>& params, std::vector<Row>* rows,
                         int* changed) = 0;
};

// With `waitForDisk` false a commit returns once the change is safe from a crash of the processes
// but not yet on the disk: a power cut may undo the last ones.
std::unique_ptr<SqlLink> OpenSqliteLink(const std::string& path, std::string& error, bool waitForDisk = true);
std::unique_ptr<SqlLink> OpenPostgresLink(const std::string& url, std::string& error,
                                          bool waitForDisk = true);

}  // namespace scores
