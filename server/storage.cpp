// Chooses the storage backend from the connection URL.
#include "server/storage.h"

#include <filesystem>
#include <random>

namespace scores {
namespace {

constexpr std::string_view kSqlite = "sqlite:";

}  // namespace

std::unique_ptr<Storage> OpenStorage(const std::string& url, std::string& error, BoardSource source) {
    if (url.starts_with(kSqlite)) {
        // Everything after the prefix is the path, so "sqlite:scores.db" gives "scores.db".
        std::string path = url.substr(kSqlite.size());
        if (path.empty()) {
            error = "sqlite: needs a file path";
            return nullptr;
        }
        return OpenSqliteStorage(path, error, source);
    }
    if (url.starts_with("postgresql://") || url.starts_with("postgres://"))
        return OpenPostgresStorage(url, error, source);
    error = "unknown database URL (use sqlite:PATH or postgresql://...)";
    return nullptr;
}

bool ExistingDatabase(const std::string& url, std::string& error) {
    // Only SQLite URLs are checked. With the error_code overload, a failure of the check reads as
    // "no file" instead of throwing.
    if (!url.starts_with(kSqlite)) return true;
    std::string path = url.substr(kSqlite.size());
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return true;
    error = "no database at " + path;
    return false;
}

const char* BoardTable(BoardSource source) {
    // Every source other than All reads the verified board.
    return source == BoardSource::All ? "scores" : "verified_scores";
}

std::vector<std::string> AdminChangeStatements(const AdminChange& c, char param, const char* yes,
                                               const char* no) {
    // `param` is the backend's marker, so n(1) is "?1" for SQLite or "$1" with '$'. The bound
    // order is game, user, game type.
    auto n = [param](int i) { return std::string(1, param) + std::to_string(i); };
    const std::string who = " WHERE game = " + n(1) + " AND user_id = " + n(2);
    const std::string entry = who + " AND game_type = " + n(3);
    // A game type of 0 acts on the whole player.
    const bool player = c.gameType == 0;
    // The verified board and the run proofs go with the scores; `touched` counts the scores' rows only.
    if (c.action == AdminChange::Action::Delete) {
        const std::string& where = player ? who : entry;
        std::vector<std::string> sql = {"DELETE FROM scores" + where, "DELETE FROM verified_scores" + where,
                                        "DELETE FROM runs" + where};
        // Deleting a player runs four statements; deleting one entry runs three.
        if (player) sql.push_back("DELETE FROM players" + who);
        return sql;
    }
    // Rows already in the wanted state are left out, so that the count says what changed.
    std::string flag = c.action == AdminChange::Action::Hide ? yes : no;
    // For Hide with yes "1" this gives " SET hidden = 1" and " AND hidden <> 1".
    const std::string set = " SET hidden = " + flag, unchanged = " AND hidden <> " + flag;
    if (player) return {"UPDATE players" + set + who + unchanged};
    return {"UPDATE scores" + set + entry + unchanged, "UPDATE verified_scores" + set + entry + unchanged};
}

std::string NewWriterId() {
    std::random_device seed;
    // Two 32-bit draws from random_device are combined into a 64-bit seed.
    std::mt19937_64 rng((uint64_t(seed()) << 32) ^ seed());
    char id[17];
    // 16 hex digits plus the terminating NUL fill the 17 bytes.
    std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(rng()));
    return id;
}

}  // namespace scores
