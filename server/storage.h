// Where the scores live: one interface, two backends (an SQLite file, a PostgreSQL database), chosen
// by a connection URL. A Storage object is used by one thread at a time; Watch runs its own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "server/protocol.h"

namespace scores {

class Storage {
public:
    virtual ~Storage() = default;

    // Records every submission with special 0 in one transaction that is durable when this returns
    // true: each player's name becomes the newest one sent, and each difficulty keeps the player's best
    // score (ties keep the older run). `now` is the time stamp of new scores.
    virtual bool Record(std::span<const Submission> batch, int64_t now) = 0;

    // The current top five of one game, and of every game that has scores.
    virtual std::optional<Boards> Load(int game) = 0;
    virtual std::optional<std::map<int, Boards>> LoadAll() = 0;

    // The best recorded run of one player, or an entry with score 0 when there is none.
    virtual std::optional<BoardEntry> Best(int game, int gameType, const std::string& userId) = 0;

    // Calls `changed(game, boards)` from a thread of its own whenever another writer of the same
    // database (another server instance) changes a game's scores. Backends that cannot be shared
    // return false and never call it.
    virtual bool Watch(std::function<void(int game, const Boards& boards)> changed) = 0;

    // Text of the last failure.
    virtual std::string LastError() const = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Returns null and sets `error` on failure.
std::unique_ptr<Storage> OpenStorage(const std::string& url, std::string& error);

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, std::string& error);
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, std::string& error);

// The order of every board: higher score first, then the older run, then the lower user id.
constexpr const char* kBoardOrder = "score DESC, achieved ASC, user_id ASC";

}  // namespace scores
