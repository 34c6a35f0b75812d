// bench-server: the cost of decoding one request, then loads on loopback against the real
// cratecrawl-scores executable over SQLite and over PostgreSQL (32 connections, and 64 for PostgreSQL).
// The mix is the game's: 90% score submissions from 10,000 distinct players (one in ten with a new best
// score, which needs a durable write; the rest resend their best, as the game does at start-up and every
// fifth run), 10% table reads. The SQLite load also runs with run proofs posted all along (a real run's
// size, one a second by default), once with verification off, and with one verifier that spends a whole
// CPU second on each proof: as configured by default (it waits for spare CPU time, keeping a small share)
// and with a full share (it runs whenever it can, at the lowest priority), so the costs of taking proofs,
// of verifying them and of not waiting show apart; verifying loads also say when the last proof was
// verified after the load.
// Loads run in interleaved rounds; each run prints a line (with the load average before it and the
// server's own CPU time and commit times), each load its medians as figures.
// Given a real proof (CC_BENCH_PROOF=FILE), it also times cratecrawl-verify on it: verifications a second
// per core.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures.h"
#include "bench/server/quota_bench.h"
#include "exchange/scorecode.h"
#include "server/protocol.h"
#include "tests/server/serverprocess.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kPlayers = 10000;
constexpr int kReadPercent = 10;
constexpr int kImprovePercent = 10;  // of the score sends: the player has a new best; the rest resend
constexpr int kConnections = 32;
constexpr int kWideConnections = 64;  // the PostgreSQL load is also run this wide
constexpr auto kWarmUp = std::chrono::seconds(1);
constexpr auto kMeasure = std::chrono::seconds(5);
constexpr auto kDrainLimit = std::chrono::seconds(60);  // for the proofs left after a load

scores::Submission Player(int n, std::mt19937& rng) {
    scores::Submission s;
    s.game = 545;
    char id[32];
    std::snprintf(id, sizeof id, "20250101%02d%02d%02d%03d", n / 3600 % 24, n / 60 % 60, n % 60, n % 1000);
    s.userId = id;
    s.name = ("Player" + std::to_string(n) + "             ").substr(0, 13);
    s.version = 1;
    std::uniform_int_distribution<int> score(0, 50000);
    for (auto& run : s.best) {
        run.score = score(rng);
        run.awards = run.score / 100;
    }
    return s;
}

// The players and their current score sends, made by the game's code, and the table read. A player
// who improves gets a new payload with better scores.
struct Requests {
    explicit Requests(bool keepAlive)
        : tail(keepAlive ? " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" : " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n") {
        std::mt19937 rng(545);
        for (int n = 0; n < kPlayers; ++n) {
            players.push_back(Player(n, rng));
            sends.push_back(Request(players.back()));
        }
        scores::Submission look = Player(0, rng);
        look.special = 1;
        read = Request(look);
    }
    std::string Request(const scores::Submission& s) const {
        return "GET " + scores::RequestTarget(s, scorecode::kKeyword) + tail;
    }
    const std::string& Improve(int n) {
        for (auto& run : players[n].best) run.score += 1000;
        return sends[n] = Request(players[n]);
    }
    std::string tail;
    std::vector<scores::Submission> players;
    std::vector<std::string> sends;
    std::string read;
};

struct LoadResult {
    double rps = 0, p50ms = 0, p99ms = 0;
    long errors = 0;
};

// A closed loop: each connection sends its next request as soon as it has the reply. Or, given a rate,
// paced: each connection's requests are due at fixed intervals, sent when due (at once when the reply
// came late), and their latencies counted from when they were due.
class Load {
public:
    Load(unsigned short port, bool keepAlive, int connections, Requests& requests, double rate = 0)
        : port_(port),
          keepAlive_(keepAlive),
          requests_(requests),
          ep_(epoll_create1(0)),
          conns_(connections),
          interval_(rate > 0 ? std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(connections / rate))
                             : Clock::duration::zero()) {}
    ~Load() {
        for (auto& c : conns_)
            if (c.fd >= 0) close(c.fd);
        close(ep_);
    }

    // First every player's first score send (the board the load runs against has its 10,000 players),
    // then the mix: a warm-up, then the measured time.
    LoadResult Run() {
        const int connections = static_cast<int>(conns_.size());
        for (int i = 0; i < connections; ++i) Open(i);
        std::vector<epoll_event> events(connections);
        while (priming_ < kPlayers + connections) {
            int n = epoll_wait(ep_, events.data(), connections, 100);
            for (int e = 0; e < n; ++e) Step(static_cast<int>(events[e].data.u32), false);
        }
        auto measureFrom = Clock::now() + kWarmUp, end = measureFrom + kMeasure;
        // Paced connections start spread over one interval.
        for (int i = 0; interval_ > Clock::duration::zero() && i < connections; ++i)
            conns_[i].due = Clock::now() + interval_ * i / connections;
        while (Clock::now() < end) {
            int n =
                epoll_wait(ep_, events.data(), connections, interval_ > Clock::duration::zero() ? 1 : 100);
            for (int e = 0; e < n; ++e)
                Step(static_cast<int>(events[e].data.u32), Clock::now() >= measureFrom);
            for (int i = 0; i < connections; ++i)
                if (conns_[i].waiting && Clock::now() >= conns_[i].due) {
                    conns_[i].waiting = false;
                    Begin(conns_[i]);
                    Step(i, Clock::now() >= measureFrom);
                }
        }
        LoadResult r;
        r.errors = errors_;
        if (latenciesUs_.empty()) return r;
        r.rps = static_cast<double>(latenciesUs_.size()) / std::chrono::duration<double>(kMeasure).count();
        auto pct = [&](double p) {
            auto k = latenciesUs_.begin() + static_cast<long>(p * (latenciesUs_.size() - 1));
            std::nth_element(latenciesUs_.begin(), k, latenciesUs_.end());
            return *k / 1000.0;
        };
        r.p50ms = pct(0.50);
        r.p99ms = pct(0.99);
        return r;
    }

private:
    struct Conn {
        int fd = -1;
        std::string out, in;
        std::size_t sent = 0;
        Clock::time_point began;
        Clock::time_point due;  // paced: when the next request is due
        bool waiting = false;   // paced: for `due`
    };

    const std::string& NextRequest() {
        if (priming_ < kPlayers + static_cast<int>(conns_.size())) {
            int n = priming_++;
            if (n < kPlayers) return requests_.sends[n];
        }
        if (Percent() < kReadPercent) return requests_.read;
        int player = std::uniform_int_distribution<int>(0, kPlayers - 1)(rng_);
        return Percent() < kImprovePercent ? requests_.Improve(player) : requests_.sends[player];
    }

    int Percent() { return std::uniform_int_distribution<int>(0, 99)(rng_); }

    void Open(int i) {
        Conn& c = conns_[i];
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        int one = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port_);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // Edge-triggered: Step reads and writes until the socket would block, and a socket that is only
        // writable does not wake the loop again and again.
        epoll_event ev{EPOLLIN | EPOLLOUT | EPOLLET, {}};
        ev.data.u32 = i;
        epoll_ctl(ep_, EPOLL_CTL_ADD, c.fd, &ev);
        Begin(c);
    }

    void Begin(Conn& c) {
        c.out = NextRequest();
        c.sent = 0;
        c.in.clear();
        c.began = Clock::now();
        if (Paced(c)) c.began = c.due;
    }

    // Whether the connection's requests are paced now (not while the board is being filled).
    bool Paced(const Conn& c) const {
        return interval_ > Clock::duration::zero() && c.due > Clock::time_point();
    }

    void Reopen(int i) {
        close(conns_[i].fd);
        Open(i);
    }

    void Step(int i, bool measuring) {
        Conn& c = conns_[i];
        while (c.sent < c.out.size()) {
            ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            c.sent += n;
        }
        char buf[8192];
        ssize_t n;
        bool closed = false;
        while ((n = recv(c.fd, buf, sizeof buf, 0)) > 0) c.in.append(buf, n);
        if (n == 0)
            closed = true;
        else if (errno != EAGAIN && errno != EWOULDBLOCK)
            closed = true;
        auto head = c.in.find("\r\n\r\n");
        if (head != std::string::npos) {
            auto len = c.in.find("Content-Length: ");
            std::size_t body =
                len == std::string::npos ? 0 : std::strtoul(c.in.c_str() + len + 16, nullptr, 10);
            if (c.in.size() >= head + 4 + body) {
                if (measuring) {
                    latenciesUs_.push_back(
                        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - c.began)
                            .count());
                    if (!c.in.starts_with("HTTP/1.1 200") && !c.in.starts_with("HTTP/1.0 200")) ++errors_;
                }
                if (keepAlive_ && !closed && Paced(c)) {
                    c.due += interval_;
                    c.in.clear();
                    c.waiting = true;
                } else if (keepAlive_ && !closed) {
                    Begin(c);
                    Step(i, measuring);
                } else {
                    Reopen(i);
                }
                return;
            }
        }
        if (closed) {
            if (measuring) ++errors_;
            Reopen(i);
        }
    }

    unsigned short port_;
    bool keepAlive_;
    Requests& requests_;
    int ep_;
    std::vector<Conn> conns_;
    std::mt19937 rng_{9};
    int priming_ = 0;
    const Clock::duration interval_;  // paced: between one connection's requests; zero: a closed loop
    std::vector<uint32_t> latenciesUs_;
    long errors_ = 0;
};

// What one load measures against: the figures' name, the database, the connections, and the proofs
// posted all along it (at `proofsPerSecond`, to a pool of `verifiers`).
struct LoadSpec {
    std::string name;
    std::string db;
    bool keepAlive = true;
    int connections = kConnections;
    double proofsPerSecond = 0;
    int verifiers = 0;
    std::string busyShare{};  // --verify-busy-share; empty: the server's default
    double rate = 0;          // requests a second, paced; 0: a closed loop
    std::string exe = CC_SCORES_EXE;
};

// What the server did meanwhile, from its own counters: CPU seconds (its verifier children included)
// per second of load, the share of its commits that took over 10 and over 25 ms, the proofs posted and
// verifications finished during the load, and how long after the load the last proof was verified.
struct ServerSide {
    double cpuPerSecond = 0, childCpuPerSecond = 0;
    double commitsOver10ms = 0, commitsOver25ms = 0;
    long commits = 0, proofsPosted = 0, proofsVerified = 0;
    double drainSeconds = -1;  // -1: not all within kDrainLimit
};

// Sends `request` to 127.0.0.1:port on a new connection and returns the whole reply.
std::string Exchange(unsigned short port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buf[4096];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, n);
    }
    close(fd);
    return reply;
}

bool PostProof(unsigned short port, const std::string& body) {
    std::string reply = Exchange(
        port, "POST /runs HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    return reply.size() > 12 && reply.compare(8, 4, " 202") == 0;
}

// A proof the size of a real five-minute run's (about 40 KB) that the stand-in verifier passes after a
// second of CPU time, as the real one verifies such a run.
std::string BusyProof(int n) {
    constexpr std::size_t kRealProofBytes = 40000;
    char id[32];
    std::snprintf(id, sizeof id, "20250101%02d%02d%02d%03d", n / 3600 % 24, n / 60 % 60, n % 60, n % 1000);
    std::string proof = std::string("cratecrawl-proof 1\ngame 545\nbuild bench\nplayer ") + id +
                        " Bench\ndifficulty 0\nclaim 1 0\nupdates 60\nfake spin 1000\n";
    std::mt19937 rng(n);
    for (int update = 1; proof.size() < kRealProofBytes; update += 1 + rng() % 40)
        proof += "key " + std::to_string(update) + " " + std::to_string(rng() % 8) + "\n";
    return proof;
}

// The server process's CPU seconds: its own threads, and its children that it has reaped.
std::pair<double, double> ProcessCpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    auto close = stat.rfind(')');
    if (close == std::string::npos) return {0, 0};
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> f((std::istream_iterator<std::string>(fields)), {});
    if (f.size() < 15) return {0, 0};
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    // Fields 14 to 17 of the line (utime, stime, cutime, cstime), counted from the state, field 3.
    return {(std::stod(f[11]) + std::stod(f[12])) / tick, (std::stod(f[13]) + std::stod(f[14])) / tick};
}

// The count of a Prometheus counter or histogram bucket line of `text` that begins with `key`.
double MetricValue(const std::string& text, const std::string& key) {
    auto at = text.find("\n" + key);
    if (at == std::string::npos) return 0;
    auto space = text.find(' ', at + 1 + key.size());
    return space == std::string::npos ? 0 : std::strtod(text.c_str() + space + 1, nullptr);
}

double LoadAverage() {
    double one = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &one) != 1) one = 0;
        std::fclose(f);
    }
    return one;
}

struct Measured {
    LoadResult load;
    ServerSide server;
    double loadAverage = 0;
};

Measured RunAgainst(const LoadSpec& spec) {
    // One address plays 10,000 players here: the per-address limits are off, as is the score ceiling.
    std::vector<std::string> args = {"--rate",
                                     "0",
                                     "--new-ids-per-day",
                                     "0",
                                     "--renames-per-day",
                                     "0",
                                     "--max-connections-per-address",
                                     "0",
                                     "--max-score",
                                     "99999999",
                                     "--db",
                                     spec.db,
                                     "--verifiers",
                                     std::to_string(spec.verifiers)};
    if (spec.verifiers) args.insert(args.end(), {"--verifier", CC_FAKE_VERIFIER, "--verify-seconds", "10"});
    if (!spec.busyShare.empty()) args.insert(args.end(), {"--verify-busy-share", spec.busyShare});
    Measured m;
    m.loadAverage = LoadAverage();
    scorestest::ServerProcess server(spec.exe, args);
    if (!server.Port()) {
        std::fprintf(stderr, "the server did not start on %s\n", spec.db.c_str());
        return m;
    }
    std::atomic<bool> done{false};
    std::atomic<long> posted{0};
    std::thread feeder;
    if (spec.proofsPerSecond > 0)
        feeder = std::thread([&] {
            const auto period = std::chrono::duration<double>(1 / spec.proofsPerSecond);
            auto next = Clock::now();
            for (int n = 0; !done; ++n) {
                posted += PostProof(server.Port(), BusyProof(n));
                next += std::chrono::duration_cast<Clock::duration>(period);
                while (!done && Clock::now() < next)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    Requests requests(spec.keepAlive);
    auto cpuBefore = ProcessCpu(server.Pid());
    std::string metricsBefore = Exchange(server.Port(), "GET /metrics HTTP/1.0\r\n\r\n");
    auto began = Clock::now();
    m.load = Load(server.Port(), spec.keepAlive, spec.connections, requests, spec.rate).Run();
    double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    done = true;
    if (feeder.joinable()) feeder.join();
    auto cpuAfter = ProcessCpu(server.Pid());
    std::string metrics = Exchange(server.Port(), "GET /metrics HTTP/1.0\r\n\r\n");
    if (spec.verifiers > 0) {
        const auto ended = Clock::now();
        while (Clock::now() - ended < kDrainLimit) {
            std::string now = Exchange(server.Port(), "GET /metrics HTTP/1.0\r\n\r\n");
            if (MetricValue(now, "cratecrawl_scores_verification_seconds_count") >= posted) {
                m.server.drainSeconds = std::chrono::duration<double>(Clock::now() - ended).count();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    server.Stop(SIGTERM);
    // The priming and warm-up are in these counts too; the shares are what matters.
    const std::string commit = "cratecrawl_scores_commit_seconds_";
    auto count = [&](const std::string& key) {
        return MetricValue(metrics, key) - MetricValue(metricsBefore, key);
    };
    double commits = count(commit + "count");
    m.server.cpuPerSecond = (cpuAfter.first - cpuBefore.first) / seconds;
    m.server.childCpuPerSecond = (cpuAfter.second - cpuBefore.second) / seconds;
    m.server.commits = static_cast<long>(commits);
    if (commits > 0) {
        m.server.commitsOver10ms = 1 - count(commit + "bucket{le=\"0.01\"}") / commits;
        m.server.commitsOver25ms = 1 - count(commit + "bucket{le=\"0.025\"}") / commits;
    }
    m.server.proofsPosted = posted;
    m.server.proofsVerified = static_cast<long>(count("cratecrawl_scores_verification_seconds_count"));
    return m;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each load's runs, one line each, then its headline figures: the medians over the runs.
void Report(const LoadSpec& spec, const std::vector<Measured>& runs) {
    std::vector<double> rps, p50, p99, load;
    for (const Measured& m : runs) {
        char drained[64] = "";
        if (spec.verifiers > 0 && m.server.drainSeconds >= 0)
            std::snprintf(drained, sizeof drained, ", all verified %.1f s after it", m.server.drainSeconds);
        std::printf(
            "%s: %.0f req/s, p50 %.3g ms, p99 %.3g ms, load average %.2f before; server CPU %.2f s/s "
            "(children %.2f), %ld commits, %.1f%% over 10 ms, %.1f%% over 25 ms, %ld proofs posted, %ld "
            "verifications finished%s\n",
            spec.name.c_str(), m.load.rps, m.load.p50ms, m.load.p99ms, m.loadAverage, m.server.cpuPerSecond,
            m.server.childCpuPerSecond, m.server.commits, 100 * m.server.commitsOver10ms,
            100 * m.server.commitsOver25ms, m.server.proofsPosted, m.server.proofsVerified, drained);
        if (m.load.errors) std::printf("%s: %ld requests failed\n", spec.name.c_str(), m.load.errors);
        rps.push_back(m.load.rps);
        p50.push_back(m.load.p50ms);
        p99.push_back(m.load.p99ms);
        load.push_back(m.loadAverage);
    }
    const std::string prefix = "server_" + spec.name;
    PrintFigure((prefix + "_rps").c_str(), Median(rps), "req/s");
    PrintFigure((prefix + "_p50_ms").c_str(), Median(p50), "ms");
    PrintFigure((prefix + "_p99_ms").c_str(), Median(p99), "ms");
    PrintFigure((prefix + "_load_average").c_str(), Median(load), "tasks");
}

// cratecrawl-verify on one real proof, run one after the other: verifications a second of one core.
void TimeVerifier(const std::string& proofPath) {
    constexpr int kRuns = 5;
    std::string command = std::string(CC_VERIFY_EXE) + " " + proofPath + " >/dev/null 2>&1";
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    auto start = Clock::now();
    int failed = 0;
    for (int i = 0; i < kRuns; ++i) failed += std::system(command.c_str()) != 0;
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    getrusage(RUSAGE_CHILDREN, &after);
    auto cpu = [](const rusage& r) {
        return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    if (failed) std::printf("cratecrawl-verify rejected %s %d times\n", proofPath.c_str(), failed);
    PrintFigure("server_verifications_per_core_s", kRuns / std::max(1e-9, cpu(after) - cpu(before)), "1/s");
    PrintFigure("server_verification_wall_ms", wall / kRuns * 1000, "ms");
}

void BM_DecodeSubmission(benchmark::State& state) {
    std::mt19937 rng(1);
    std::string target = scores::RequestTarget(Player(1234, rng), scorecode::kKeyword);
    scores::ScoreQuery query;
    std::string reason;
    scores::ParseScoreQuery(target.substr(target.find('?') + 1), query, reason);
    for (auto _ : state) {
        scores::Submission s;
        benchmark::DoNotOptimize(scores::DecodeSubmission(query, scorecode::kKeyword, s, reason));
    }
}
BENCHMARK(BM_DecodeSubmission);

void BM_FormatReply(benchmark::State& state) {
    std::mt19937 rng(2);
    scores::Boards boards;
    for (auto& board : boards)
        for (int j = 0; j < scores::kPlaces; ++j) {
            auto p = Player(j, rng);
            board.push_back({p.userId, p.name, p.best[0].score, 1, 1735689600});
        }
    for (auto _ : state) benchmark::DoNotOptimize(scores::FormatReply(boards));
}
BENCHMARK(BM_FormatReply);

// The bench's own options, taken out of argv before Google Benchmark reads it:
//   --only NAME,...  the loads to run (default all: sqlite, sqlite_proofs_posted, sqlite_verifying,
//                    sqlite_verifying_full_share, sqlite_paced, sqlite_paced_verifying,
//                    sqlite_new_connection, postgresql, postgresql_64)
//   --rounds N       runs of each load, interleaved round by round; figures are the medians (default 3)
//   --proof-rate R   proofs posted a second during the proof loads (default 1)
//   --paced-rate R   requests a second of the paced loads (default 10,000)
//   --pg-url URL     a PostgreSQL server to use instead of a scratch one (each run makes a database)
//   --scores-exe P   another build's server to load (to compare two builds in the same conditions)
struct Options {
    std::vector<std::string> only;
    int rounds = 3;
    double proofRate = 1;
    double pacedRate = 10000;
    std::string pgUrl;
    std::string scoresExe = CC_SCORES_EXE;
    bool Wants(const std::string& name) const {
        return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
    }
};

Options TakeOptions(int& argc, char** argv) {
    Options o;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool valued = i + 1 < argc;
        if (a == "--only" && valued) {
            std::istringstream names(argv[++i]);
            for (std::string n; std::getline(names, n, ',');) o.only.push_back(n);
        } else if (a == "--rounds" && valued) {
            o.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--proof-rate" && valued) {
            o.proofRate = std::strtod(argv[++i], nullptr);
        } else if (a == "--paced-rate" && valued) {
            o.pacedRate = std::strtod(argv[++i], nullptr);
        } else if (a == "--pg-url" && valued) {
            o.pgUrl = argv[++i];
        } else if (a == "--scores-exe" && valued) {
            o.scoresExe = argv[++i];
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return o;
}

// A new empty database on the server of `url` for one run, and its URL.
std::string FreshDatabase(const std::string& url, int n) {
    auto slash = url.rfind('/');
    auto query = url.find('?', slash);
    std::string name = "cc_bench_" + std::to_string(getpid()) + "_" + std::to_string(n);
    std::string command = "psql -q -X '" + url + "' -c 'CREATE DATABASE " + name + "' >/dev/null";
    if (std::system(command.c_str()) != 0) return url;
    return url.substr(0, slash + 1) + name + (query == std::string::npos ? "" : url.substr(query));
}

}  // namespace

int main(int argc, char** argv) {
    Options options = TakeOptions(argc, argv);
    return RunBenchmarks(argc, argv, [&options](const BenchResults& results) {
        PrintFigure("server_decode_us", results.Ns("BM_DecodeSubmission") / 1000, "us");
        PrintFigure("server_reply_format_us", results.Ns("BM_FormatReply") / 1000, "us");
        PrintQuotaFigures();

        fs::path dir = fs::temp_directory_path() / ("cc-scores-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // The three SQLite loads with proofs side by side: none, posted only (verification off), posted
        // and verified; one proof a second keeps the one verifier busy all along without a growing queue.
        std::vector<LoadSpec> specs = {
            {"sqlite", "sqlite"},
            {"sqlite_proofs_posted", "sqlite", true, kConnections, options.proofRate, 0},
            {"sqlite_verifying", "sqlite", true, kConnections, options.proofRate, 1},
            {"sqlite_verifying_full_share", "sqlite", true, kConnections, options.proofRate, 1, "1"},
            {"sqlite_paced", "sqlite", true, kConnections, 0, 0, "", options.pacedRate},
            {"sqlite_paced_verifying", "sqlite", true, kConnections, options.proofRate, 1, "",
             options.pacedRate},
            {"sqlite_new_connection", "sqlite", false},
            {"postgresql", "postgresql"},
            {"postgresql_64", "postgresql", true, kWideConnections},
        };
        std::erase_if(specs, [&](const LoadSpec& s) { return !options.Wants(s.name); });

        std::string pgUrl = options.pgUrl, state = (dir / "pg").string(), script = CC_PG_SCRATCH;
        bool needPg = std::any_of(specs.begin(), specs.end(), [](auto& s) { return s.db == "postgresql"; });
        if (needPg && pgUrl.empty()) {
            if (std::system((script + " start " + state).c_str()) == 0) {
                std::ifstream in(state + ".url");
                std::getline(in, pgUrl);
            } else {
                std::fprintf(stderr, "the scratch PostgreSQL server did not start\n");
            }
        }
        std::vector<std::vector<Measured>> runs(specs.size());
        int made = 0;
        for (int round = 0; round < options.rounds; ++round)
            for (std::size_t i = 0; i < specs.size(); ++i) {
                LoadSpec spec = specs[i];
                spec.exe = options.scoresExe;
                if (spec.db == "postgresql") {
                    if (pgUrl.empty()) continue;
                    spec.db = FreshDatabase(pgUrl, made++);
                } else {
                    spec.db = "sqlite:" + (dir / (std::to_string(made++) + ".db")).string();
                }
                runs[i].push_back(RunAgainst(spec));
            }
        for (std::size_t i = 0; i < specs.size(); ++i)
            if (!runs[i].empty()) Report(specs[i], runs[i]);
        // The median of one figure of a load's runs, or 0 when the load did not run.
        auto figure = [&](const std::string& name, double LoadResult::*field) {
            for (std::size_t i = 0; i < specs.size(); ++i)
                if (specs[i].name == name && !runs[i].empty()) {
                    std::vector<double> values;
                    for (const Measured& m : runs[i]) values.push_back(m.load.*field);
                    return Median(values);
                }
            return 0.0;
        };
        if (double plain = figure("sqlite", &LoadResult::rps); plain > 0)
            for (const char* name :
                 {"sqlite_proofs_posted", "sqlite_verifying", "sqlite_verifying_full_share"})
                if (double v = figure(name, &LoadResult::rps); v > 0)
                    PrintFigure(("server_" + std::string(name) + "_vs_plain_rps").c_str(), v / plain, "x");
        // At a paced rate the rate is given: what verification may change is the latency.
        for (auto field : {&LoadResult::p50ms, &LoadResult::p99ms}) {
            double paced = figure("sqlite_paced", field), verifying = figure("sqlite_paced_verifying", field);
            if (paced > 0 && verifying > 0)
                PrintFigure(field == &LoadResult::p50ms ? "server_sqlite_paced_verifying_vs_paced_p50"
                                                        : "server_sqlite_paced_verifying_vs_paced_p99",
                            verifying / paced, "x");
        }
        if (const char* proof = std::getenv("CC_BENCH_PROOF")) TimeVerifier(proof);
        if (needPg && options.pgUrl.empty() && std::system((script + " stop " + state).c_str()) != 0)
            std::fprintf(stderr, "bench-server: the scratch PostgreSQL server did not stop\n");
        fs::remove_all(dir);
    });
}
