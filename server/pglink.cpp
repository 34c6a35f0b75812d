// SqlLink over one libpq connection, reconnecting once when the connection was lost.
#include <libpq-fe.h>

#include "server/sqllink.h"

namespace scores {
namespace {

// Compared with PQftype to find bytea columns, which need unescaping.
constexpr Oid kByteaOid = 17;

class PostgresLink final : public SqlLink {
public:
    ~PostgresLink() override { PQfinish(conn_); }

    bool Open(const std::string& url, bool waitForDisk, std::string& error) {
        url_ = url;
        waitForDisk_ = waitForDisk;
        if (Connect()) return true;
        error = error_;
        return false;
    }

    // Integers are sent as decimal text and blobs in binary format. Every result column comes back
    // as text, and a NULL comes back as an empty string.
    bool Execute(const std::string& sql, const std::vector<Param>& params, std::vector<Row>* rows,
                 int* changed) override {
        // A lost connection outside a transaction is opened again; inside one the transaction is gone.
        if (PQstatus(conn_) != CONNECTION_OK && (inTransaction_ || !Connect())) return Fail(nullptr);
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size()), formats(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            const Param& p = params[i];
            texts[i] = p.kind == Param::Kind::Integer ? std::to_string(p.integer) : p.text;
            values[i] = texts[i].c_str();
            lengths[i] = static_cast<int>(texts[i].size());
            formats[i] = p.kind == Param::Kind::Blob ? 1 : 0;
        }
        PGresult* r = PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                                   values.data(), lengths.data(), formats.data(), 0);
        auto status = PQresultStatus(r);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) return Fail(r);
        if (rows)
            for (int row = 0; row < PQntuples(r); ++row) {
                Row out;
                for (int c = 0; c < PQnfields(r); ++c) {
                    const char* v = PQgetvalue(r, row, c);
                    // A bytea value arrives in its text escape form; unescaping it gives the raw
                    // bytes. If PQunescapeBytea returns null, the value becomes empty.
                    if (PQftype(r, c) != kByteaOid || PQgetisnull(r, row, c)) {
                        out.emplace_back(v, PQgetlength(r, row, c));
                        continue;
                    }
                    std::size_t n = 0;
                    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
                    out.emplace_back(reinterpret_cast<const char*>(bytes), bytes ? n : 0);
                    PQfreemem(bytes);
                }
                rows->push_back(std::move(out));
            }
        // PQcmdTuples is empty for commands without a row count, and atoi of that gives 0.
        if (changed) *changed = std::atoi(PQcmdTuples(r));
        PQclear(r);
        return true;
    }

    bool Begin() override {
        if (!Run("BEGIN", {})) return false;
        inTransaction_ = true;
        return true;
    }
    bool Commit() override {
        bool ok = Run("COMMIT", {});
        inTransaction_ = false;
        return ok;
    }
    // Sends ROLLBACK only over a live connection with a transaction open, and keeps error_ as the
    // failure that led here.
    void Rollback() override {
        std::string cause = error_;
        if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE)
            PQclear(PQexec(conn_, "ROLLBACK"));
        inTransaction_ = false;
        error_ = cause;
    }
    bool Postgres() const override { return true; }
    std::string Error() const override { return error_; }

private:
    // Closes any previous connection first, so it serves for the first connection and for
    // reconnects alike.
    bool Connect() {
        PQfinish(conn_);
        conn_ = PQconnectdb(url_.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) return Fail(nullptr);
        PQclear(PQexec(conn_, "SET client_min_messages = warning"));
        // With synchronous_commit off, a COMMIT returns before its changes are flushed to disk.
        if (!waitForDisk_) PQclear(PQexec(conn_, "SET synchronous_commit = off"));
        return true;
    }
    // Records libpq's message without its trailing newlines and frees the result. An open
    // transaction is rolled back, so the link is ready for the next statement.
    bool Fail(PGresult* r) {
        error_ = conn_ ? PQerrorMessage(conn_) : "no connection";
        while (!error_.empty() && error_.back() == '\n') error_.pop_back();
        PQclear(r);
        if (inTransaction_) Rollback();
        return false;
    }
    std::string url_;
    bool waitForDisk_ = true;
    PGconn* conn_ = nullptr;
    bool inTransaction_ = false;
    std::string error_;
};

}  // namespace

// Returns null on failure, with the reason in `error`.
std::unique_ptr<SqlLink> OpenPostgresLink(const std::string& url, std::string& error, bool waitForDisk) {
    auto link = std::make_unique<PostgresLink>();
    if (!link->Open(url, waitForDisk, error)) return nullptr;
    return link;
}

}  // namespace scores
