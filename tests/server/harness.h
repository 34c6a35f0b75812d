// What the score-server tests share: a raw HTTP client on loopback, an in-process server over a real
// backend, scratch databases (an SQLite file in a temp directory, a fresh database on the scratch
// PostgreSQL server that CTest starts), and submissions made the way the game makes them.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "server/httpserver.h"

namespace scorestest {

struct HttpReply {
    int status = 0;  // 0 when no status line came back
    std::string body;
    std::string raw;
};

// Sends `request` as it is to 127.0.0.1:port and reads until the server closes the connection.
HttpReply SendRaw(unsigned short port, const std::string& request, int timeoutMs = 5000);
// A GET of `target` as the game's client sends it: HTTP/1.0 with a Host header.
HttpReply Get(unsigned short port, const std::string& target);
// The same through a proxy that names `client` in X-Forwarded-For.
HttpReply GetFor(unsigned short port, const std::string& target, const std::string& client);
// A socket connected to 127.0.0.1:port from the loopback address `source` (any of 127.0.0.0/8, so one
// test can play several client addresses); -1 on failure.
int Connect(unsigned short port, const std::string& source = "127.0.0.1");
// Milliseconds from `start` until the server closes `fd` (reads and drops whatever it sends), or -1
// when it is still open after `limitMs`.
long MsUntilClosed(int fd, int limitMs, std::chrono::steady_clock::time_point start);

// A scratch database; removed again when the object goes.
class ScratchDb {
public:
    virtual ~ScratchDb() = default;
    virtual std::string Url() const = 0;
};
// kind: "sqlite" or "postgresql".
std::unique_ptr<ScratchDb> MakeScratchDb(const std::string& kind);
// Runs one statement on the scratch PostgreSQL server's maintenance database (a failure is a test failure).
bool ExecOnScratchServer(const std::string& sql);

std::unique_ptr<scores::Storage> Open(const ScratchDb& db);

// A real storage passed through, for tests that watch or delay what goes between it and the board.
class ForwardingStorage : public scores::Storage {
public:
    explicit ForwardingStorage(std::unique_ptr<scores::Storage> inner) : inner_(std::move(inner)) {}
    bool Record(std::span<const scores::Submission> batch, int64_t now, scores::Versions& written) override {
        return inner_->Record(batch, now, written);
    }
    std::optional<scores::Snapshot> Load(int game) override { return inner_->Load(game); }
    std::optional<std::map<int, scores::Snapshot>> LoadAll() override { return inner_->LoadAll(); }
    std::optional<scores::BoardEntry> Best(int game, int gameType, const std::string& userId) override {
        return inner_->Best(game, gameType, userId);
    }
    std::optional<std::map<std::string, std::string>> Names(int game,
                                                            std::span<const std::string> ids) override {
        return inner_->Names(game, ids);
    }
    bool Ping() override { return inner_->Ping(); }
    bool Watch(std::function<void(int, const scores::Snapshot&, bool)> changed) override {
        return inner_->Watch(std::move(changed));
    }
    std::optional<std::vector<scores::AdminEntry>> List(int game, int gameType, int count) override {
        return inner_->List(game, gameType, count);
    }
    std::optional<int> Change(const scores::AdminChange& change) override { return inner_->Change(change); }
    std::string LastError() const override { return inner_->LastError(); }

protected:
    std::unique_ptr<scores::Storage> inner_;
};

// A board and an HTTP server on a free port over `db` (or over `storage`), with rate limiting and the
// abuse limits off unless the arguments say. Over `db` it keeps run proofs there too (verified by no
// one unless options.verify says).
class TestServer {
public:
    explicit TestServer(const ScratchDb& db, scores::ServerOptions options = NoLimit(),
                        scores::Limits limits = OpenLimits());
    TestServer(std::unique_ptr<scores::Storage> storage, scores::ServerOptions options = NoLimit(),
               scores::Limits limits = OpenLimits());
    ~TestServer();
    unsigned short Port() const { return server_->Port(); }
    scores::Scoreboard& Board() { return *board_; }
    static scores::ServerOptions NoLimit();
    // This game only, no ceilings below what the protocol carries, no daily quotas.
    static scores::Limits OpenLimits();

private:
    std::unique_ptr<scores::Scoreboard> board_;
    std::unique_ptr<scores::ScoreServer> server_;
};

constexpr int kGame = 545;

// A POST of `body` to `path`, as the game sends a proof.
HttpReply Post(unsigned short port, const std::string& path, const std::string& body);
// A proof header of player number `player` (difficulty 0..2), then `rest` (state and event lines).
std::string ProofText(int player, const std::string& name, int difficulty, long long score, long long awards,
                      const std::string& rest = "0 seed 1\n");
// Waits (up to `seconds`) until run `id` is in `state`; returns the state it was last seen in.
std::string WaitForRun(const ScratchDb& db, long long id, const std::string& state, int seconds = 20);

// Child processes that keep every CPU this process may use busy at normal priority (one more than
// there are CPUs) until destroyed; or, given `sleepers`, that many that only sleep.
class CpuHogs {
public:
    CpuHogs();
    explicit CpuHogs(int sleepers);
    ~CpuHogs();
    CpuHogs(const CpuHogs&) = delete;
    CpuHogs& operator=(const CpuHogs&) = delete;
    const std::vector<pid_t>& Pids() const { return pids_; }

private:
    void Start(int count, bool spin);
    std::vector<pid_t> pids_;
};

// A submission of this game with a plausible identity numbered `player` and the given name.
scores::Submission MakeSubmission(int player, const std::string& name = "Player");
// The same with best runs: per difficulty, or a score on Easy with one award.
scores::Submission Scored(int player, const std::string& name, scores::BestRun easy,
                          scores::BestRun normal = {}, scores::BestRun hard = {});
scores::Submission Scored(int player, const std::string& name, long long easy);
// The request target the game sends for `s`.
std::string Target(const scores::Submission& s);
// The online tables as the game reads them from a reply: names and scores by difficulty and place.
struct ReadTables {
    bool ok = false;
    std::string name[scores::kGameTypes][scores::kPlaces];
    long long score[scores::kGameTypes][scores::kPlaces] = {};
};
ReadTables ReadReply(const std::string& reply);
// The tables a server answers now, read with a request that records nothing.
ReadTables Tables(unsigned short port);

}  // namespace scorestest
