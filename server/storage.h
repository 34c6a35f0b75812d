// Where the scores live: one interface, two backends (an SQLite file, a PostgreSQL database), chosen
// by a connection URL. A Storage object is used by one thread at a time; Watch runs its own.
// Every board carries a version that grows with each change of the game, so a reader can tell which of
// two snapshots is newer; the writer of the last change is remembered, so other writers' changes (other
// instances, the admin command) can be told from one's own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/protocol.h"

namespace scores {

// A game's top fives as they stood at one version.
struct Snapshot {
    int64_t version = 0;  // 0: nothing was ever written for the game
    Boards boards;
    bool operator==(const Snapshot&) const = default;
};

// The version each game of a write reached.
using Versions = std::map<int, int64_t>;

// One line of a board as the operator sees it, hidden entries included.
struct AdminEntry {
    BoardEntry entry;
    bool hidden = false;        // this entry
    bool playerHidden = false;  // every entry of the player
};

struct AdminChange {
    enum class Action { Hide, Show, Delete } action;
    int game = 0;
    std::string userId;
    int gameType = 0;  // 1..3: that entry only; 0: the player, all difficulties
};

// The statements of an admin change, in their order; parameters 1 and 2 are the game and the user id,
// and 3 the difficulty when the change is for one entry. `param` is the backend's parameter marker
// ('$' or '?') and `yes`, `no` its literals for the hidden flag.
std::vector<std::string> AdminChangeStatements(const AdminChange& c, char param, const char* yes,
                                               const char* no);

class Storage {
public:
    virtual ~Storage() = default;

    // Records every submission with special 0 in one transaction that is durable when this returns
    // true: each player's name becomes the newest one sent (later submissions of the batch win), and
    // each difficulty keeps the player's best score (ties keep the older run). `now` is the time stamp
    // of new scores; `written` receives the version each game reached.
    virtual bool Record(std::span<const Submission> batch, int64_t now, Versions& written) = 0;

    // The current top five of one game (hidden entries left out), and of every game that has scores.
    virtual std::optional<Snapshot> Load(int game) = 0;
    virtual std::optional<std::map<int, Snapshot>> LoadAll() = 0;

    // The best recorded run of one player, or an entry with score 0 when there is none.
    virtual std::optional<BoardEntry> Best(int game, int gameType, const std::string& userId) = 0;

    // The stored names of those of `userIds` that have played `game`.
    virtual std::optional<std::map<std::string, std::string>> Names(int game,
                                                                    std::span<const std::string> userIds) = 0;

    // True when the database answers.
    virtual bool Ping() = 0;

    // Calls `changed(game, snapshot, voids)` from a thread of its own whenever another writer of the same
    // database changes a game's scores after this call (and for every game after it lost track of them).
    // `voids` is false when every such change came from run stores (writers named kRunsWriterPrefix...),
    // which only add players and raise their best scores: what a server knew to be stored still is.
    virtual bool Watch(std::function<void(int game, const Snapshot& snapshot, bool voids)> changed) = 0;

    // The operator's view and changes: the first `count` entries of a board, hidden ones included;
    // hiding, showing and deleting an entry or a player. A change returns the number of rows it touched.
    virtual std::optional<std::vector<AdminEntry>> List(int game, int gameType, int count) = 0;
    virtual std::optional<int> Change(const AdminChange& change) = 0;

    // Text of the last failure.
    virtual std::string LastError() const = 0;
};

// What the boards list: every player's best score sent, or their best run that a verifier replayed
// (the table verified_scores, which the run store makes and keeps beside the scores: a database is
// given its tables by RunStore::MakeTables before a storage of verified boards opens it, and before
// Change deletes a player, whose run proofs go too).
enum class BoardSource { All, Verified };
const char* BoardTable(BoardSource source);

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Returns null and sets `error` on failure.
std::unique_ptr<Storage> OpenStorage(const std::string& url, std::string& error,
                                     BoardSource source = BoardSource::All);

// The operator's commands work on a server's database: false with the reason when `url` names an SQLite
// file that is not there, so that a mistyped path fails rather than shows the empty boards of a file
// made on the spot. (A PostgreSQL database that is missing fails to connect.)
bool ExistingDatabase(const std::string& url, std::string& error);

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, std::string& error, BoardSource source);
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, std::string& error, BoardSource source);

// PostgreSQL's advisory lock that serialises the making of tables between instances.
constexpr int64_t kPostgresSchemaLock = 545;

// The order of every board: higher score first, then the older run, then the lower user id.
constexpr const char* kBoardOrder = "score DESC, achieved ASC, user_id ASC";

// A random name for this writer, stored beside the versions it writes.
std::string NewWriterId();
// The start of the names of the run stores' writers (verdicts, the operator's run commands): their
// changes never rename, lower or remove a stored score.
constexpr std::string_view kRunsWriterPrefix = "runs-";

}  // namespace scores
