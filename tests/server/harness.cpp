// Shared helpers of the score-server tests.
#include "tests/server/harness.h"

#include "server/runs/runstore.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace scorestest {

namespace fs = std::filesystem;

// Each call opens its own socket and sets both the receive and send timeouts from `timeoutMs`, so
// a server that neither answers nor closes ends the loops with an error instead of blocking; 1500
// becomes one second plus 500000 microseconds.
HttpReply SendRaw(unsigned short port, const std::string& request, int timeoutMs) {
    HttpReply reply;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On a failed connect nothing is read, so the reply keeps status 0 and an empty raw and body.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        for (std::size_t sent = 0; sent < request.size();) {
            ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;  // the server may answer and close before reading everything
            sent += n;
        }
        char buf[4096];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0) reply.raw.append(buf, n);
    }
    close(fd);
    // In "HTTP/1.1 404 Not Found" offset 9 is the first digit of the code, and atoi stops at the
    // following space, giving 404.
    if (reply.raw.starts_with("HTTP/1.")) reply.status = std::atoi(reply.raw.c_str() + 9);
    auto head = reply.raw.find("\r\n\r\n");
    // The body is everything after the first blank line, so with keep-alive it holds the later
    // replies too.
    if (head != std::string::npos) reply.body = reply.raw.substr(head + 4);
    return reply;
}

HttpReply Get(unsigned short port, const std::string& target) {
    return SendRaw(port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
}

HttpReply GetFor(unsigned short port, const std::string& target, const std::string& client) {
    return SendRaw(
        port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nX-Forwarded-For: " + client + "\r\n\r\n");
}

// Binding to `source` first picks the address the server sees as the peer, with port 0 left for
// the kernel to choose; if either bind or connect fails the socket is closed and -1 returned.
int Connect(unsigned short port, const std::string& source) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The timeout bounds each recv, not the whole drain, so a server that keeps sending can hold this
// past `limitMs`. An orderly close (recv gives 0) or a reset counts as closed; a timeout gives -1.
// Passing `start` in lets several sockets be timed from one moment.
long MsUntilClosed(int fd, int limitMs, std::chrono::steady_clock::time_point start) {
    timeval tv{limitMs / 1000, (limitMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[512];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) {
    }
    long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                  .count();
    return n == 0 || (n < 0 && errno == ECONNRESET) ? ms : -1;
}

namespace {

// Shared by both scratch kinds, so every object made in one process gets its own suffix after the
// pid.
std::atomic<int> scratchCounter{0};

class SqliteScratch final : public ScratchDb {
public:
    SqliteScratch() {
        // For instance "cc-scores-test-1234-0", then "-1" for the next object.
        dir_ = fs::temp_directory_path() /
               ("cc-scores-test-" + std::to_string(getpid()) + "-" + std::to_string(scratchCounter++));
        fs::create_directories(dir_);
    }
    // Removes the whole directory, the database file and any files SQLite made beside it.
    ~SqliteScratch() override { fs::remove_all(dir_); }
    std::string Url() const override { return "sqlite:" + (dir_ / "scores.db").string(); }

private:
    fs::path dir_;
};

// The URL of the scratch PostgreSQL server's maintenance database, written by postgres-scratch.sh.
std::string AdminUrl() {
    // The variable names a state path; the URL is the first line of that path with ".url" added.
    // Unset gives an empty string.
    const char* file = std::getenv("CC_TEST_POSTGRES_STATE");
    if (!file) return "";
    std::ifstream in(std::string(file) + ".url");
    std::string url;
    std::getline(in, url);
    return url;
}

// Opens a new connection per statement; a command result or a row result both count as success,
// and any failure is recorded as a non-fatal test failure.
bool Exec(const std::string& url, const std::string& sql) {
    PGconn* conn = PQconnectdb(url.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(conn, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok) ADD_FAILURE() << sql << ": " << PQerrorMessage(conn);
        PQclear(r);
    } else {
        ADD_FAILURE() << "cannot reach the scratch PostgreSQL server: " << PQerrorMessage(conn);
    }
    PQfinish(conn);
    return ok;
}

// A fresh database per test, so tests running side by side do not see each other's scores.
class PostgresScratch final : public ScratchDb {
public:
    // Without an admin URL `name_` stays empty, so the destructor drops nothing. The name is only
    // lower-case letters, digits and underscores, so it needs no quoting in SQL.
    PostgresScratch() {
        admin_ = AdminUrl();
        if (admin_.empty()) {
            ADD_FAILURE() << "CC_TEST_POSTGRES_STATE does not name a running scratch server";
            return;
        }
        name_ = "cc_scores_" + std::to_string(getpid()) + "_" + std::to_string(scratchCounter++);
        Exec(admin_, "CREATE DATABASE " + name_);
    }
    ~PostgresScratch() override {
        // WITH (FORCE) ends sessions still attached, so a server's lingering connections cannot
        // make the drop fail.
        if (!name_.empty()) Exec(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
    std::string Url() const override {
        auto slash = admin_.rfind('/');
        return admin_.substr(0, slash + 1) + name_;
    }

private:
    std::string admin_, name_;
};

// A server's database: the runs' tables beside the scores'.
bool MakeTables(const ScratchDb& db) {
    auto made = scores::RunStore::MakeTables(db.Url());
    EXPECT_TRUE(made) << made.Error();
    return static_cast<bool>(made);
}

}  // namespace

bool ExecOnScratchServer(const std::string& sql) { return Exec(AdminUrl(), sql); }

std::unique_ptr<ScratchDb> MakeScratchDb(const std::string& kind) {
    if (kind == "sqlite") return std::make_unique<SqliteScratch>();
    return std::make_unique<PostgresScratch>();
}

// Tables are made before the storage opens; either failure gives nullptr with a test failure
// recorded.
std::unique_ptr<scores::Storage> Open(const ScratchDb& db) {
    if (!MakeTables(db)) return nullptr;
    std::string error;
    auto storage = scores::OpenStorage(db.Url(), error);
    EXPECT_TRUE(storage) << error;
    return storage;
}

// Port 0 has the kernel choose a free port, which Port() then reports.
scores::ServerOptions TestServer::NoLimit() {
    scores::ServerOptions options;
    options.port = 0;
    options.rate = 0;
    options.verify.workers = 0;
    return options;
}

namespace {

// Like Open, but passes the options' boards on to the storage.
std::unique_ptr<scores::Storage> OpenFor(const ScratchDb& db, const scores::ServerOptions& options) {
    if (!MakeTables(db)) return nullptr;
    std::string error;
    auto storage = scores::OpenStorage(db.Url(), error, options.boards);
    EXPECT_TRUE(storage) << error;
    return storage;
}

// Runs go to the same database as the scores unless the options already name one.
scores::ServerOptions WithRuns(scores::ServerOptions options, const ScratchDb& db) {
    if (options.runsDb.empty()) options.runsDb = db.Url();
    return options;
}

}  // namespace

// Every difficulty's ceiling is set to kMaxScore, and both daily quotas are zero.
scores::Limits TestServer::OpenLimits() {
    scores::Limits limits;
    limits.maxScore.fill(scores::kMaxScore);
    limits.newIdsPerDay = 0;
    limits.renamesPerDay = 0;
    return limits;
}

TestServer::TestServer(const ScratchDb& db, scores::ServerOptions options, scores::Limits limits)
    : TestServer(OpenFor(db, options), WithRuns(std::move(options), db), std::move(limits)) {}

// The board must start before the server, which keeps a reference to it. Since `server_` is
// declared after `board_`, it is destroyed first. Either failure throws with the error text.
TestServer::TestServer(std::unique_ptr<scores::Storage> storage, scores::ServerOptions options,
                       scores::Limits limits) {
    if (!storage) throw std::runtime_error("no storage");
    board_ = std::make_unique<scores::Scoreboard>(std::move(storage), std::move(limits));
    std::string error;
    if (!board_->Start(error)) throw std::runtime_error(error);
    server_ = std::make_unique<scores::ScoreServer>(std::move(options), *board_);
    if (!server_->Start(error)) throw std::runtime_error(error);
}

// Stops the server explicitly before the members are destroyed.
TestServer::~TestServer() { server_->Stop(); }

// Negative numbers use their absolute value. After the fixed prefix, player = a*60000 + b*1000 + c
// gives the digits "09", b, a%60 and c; 1234 gives "09", "01", "00", "234". Ids stay distinct
// below 3600000.
scores::Submission MakeSubmission(int player, const std::string& name) {
    player = std::abs(player);
    scores::Submission s;
    s.game = kGame;
    char id[32];
    // The date 2024-03-05, then a time and "random" digits that are unique for each player number.
    std::snprintf(id, sizeof id, "20240305%02d%02d%02d%03d", 9, (player / 1000) % 60, (player / 60000) % 60,
                  player % 1000);
    s.userId = id;
    // Pads with spaces or cuts to exactly 13 characters: "Ann" gains ten spaces.
    s.name = (name + std::string(13, ' ')).substr(0, 13);
    s.version = 1;
    return s;
}

scores::Submission Scored(int player, const std::string& name, scores::BestRun easy, scores::BestRun normal,
                          scores::BestRun hard) {
    scores::Submission s = MakeSubmission(player, name);
    s.best = {easy, normal, hard};
    return s;
}

// Normal and Hard keep default best runs.
scores::Submission Scored(int player, const std::string& name, long long easy) {
    return Scored(player, name, scores::BestRun{easy, 1});
}

std::string Target(const scores::Submission& s) { return scores::RequestTarget(s, scorecode::kKeyword); }

// Fields are split at each '{', and the last runs to the end. Each game type spans 22 fields, each
// place 4, with the name at offset 2 and the score after it: type 1, place 2 reads fields 32 and
// 33. Places past the end keep an empty name and score 0.
ReadTables ReadReply(const std::string& reply) {
    ReadTables t;
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        auto brace = reply.find('{', start);
        fields.push_back(reply.substr(start, brace - start));
        if (brace == std::string::npos) break;
        start = brace + 1;
    }
    t.ok = fields[0] == "OnlineScores";
    for (int i = 0; i < scores::kGameTypes; ++i)
        for (int j = 0; j < scores::kPlaces; ++j) {
            std::size_t n = 22 * i + 4 * j + 2;
            if (n + 1 >= fields.size()) continue;
            t.name[i][j] = fields[n];
            t.score[i][j] = std::atoll(fields[n + 1].c_str());
        }
    return t;
}

// Player 999999 with special 1 asks only for the tables.
ReadTables Tables(unsigned short port) {
    auto look = MakeSubmission(999999);
    look.special = 1;
    return ReadReply(Get(port, Target(look)).body);
}

}  // namespace scorestest

namespace scorestest {

// Content-Length counts the body's bytes.
HttpReply Post(unsigned short port, const std::string& path, const std::string& body) {
    return SendRaw(port, "POST " + path +
                             " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                             "Content-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body);
}

// The player line reuses MakeSubmission's id, so a proof and a submission with the same number
// share one identity. The claim line, e.g. "claim 500 3", is what the fake verifier scans for.
std::string ProofText(int player, const std::string& name, int difficulty, long long score, long long awards,
                      const std::string& rest) {
    return "cratecrawl-proof 1\ngame 545\nbuild test\nplayer " + MakeSubmission(player).userId + " " + name +
           "\ndifficulty " + std::to_string(difficulty) + "\nclaim " + std::to_string(score) + " " +
           std::to_string(awards) + "\nupdates 60\n" + rest;
}

// Polls every 50 ms, `seconds` * 20 times, so 20 gives 400 polls. It returns an empty string when
// the run was never shown.
std::string WaitForRun(const ScratchDb& db, long long id, const std::string& state, int seconds) {
    auto store = scores::RunStore::Open(db.Url());
    if (!store) return "cannot open: " + store.Error();
    std::string seen;
    for (int i = 0; i < seconds * 20; ++i) {
        if (auto shown = (*store)->Show(id); shown && *shown) seen = (*shown)->state;
        if (seen == state) return seen;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return seen;
}

CpuHogs::CpuHogs() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The count comes from this process's affinity mask, falling back to 1 when that cannot be
    // read.
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    Start(cpus + 1, true);
}

CpuHogs::CpuHogs(int sleepers) { Start(sleepers, false); }

// Each child asks for SIGKILL when its parent dies, so hogs do not outlive a crashed test. A
// spinner never reaches pause(), and no child leaves its branch. A failed fork is skipped, so
// Pids() may hold fewer than `count`.
void CpuHogs::Start(int count, bool spin) {
    for (int i = 0; i < count; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            volatile unsigned long spins = 0;
            while (spin) spins = spins + 1;
            while (true) pause();
        }
        if (pid > 0) pids_.push_back(pid);
    }
}

// Kills every child first, then reaps each one so none is left a zombie.
CpuHogs::~CpuHogs() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
}

}  // namespace scorestest
