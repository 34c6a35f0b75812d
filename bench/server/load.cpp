// bench-server: the cost of decoding one request, then a load on loopback against the real
// cratecrawl-scores executable over SQLite and over PostgreSQL. The mix is the game's: 90% score
// submissions from 10,000 distinct players (one in ten with a new best score, which needs a durable
// write; the rest resend their best, as the game does at start-up and every fifth run), 10% table
// reads. Prints requests a second and the 50th and 99th percentile latency of each run, and the same
// SQLite load again while the verification pool is kept busy: a verifier that spends its whole CPU
// limit on every proof, with proofs posted faster than it takes them, so one core is verifying all along.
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
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures.h"
#include "bench/server/quota_bench.h"
#include "okra/scorecode.h"
#include "server/protocol.h"
#include "tests/server/serverprocess.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kPlayers = 10000;
constexpr int kReadPercent = 10;
constexpr int kImprovePercent = 10;  // of the score sends: the player has a new best; the rest resend
constexpr int kConnections = 32;
constexpr auto kWarmUp = std::chrono::seconds(1);
constexpr auto kMeasure = std::chrono::seconds(5);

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
        return "GET " + scores::RequestTarget(s, okra::scorecode::kKeyword) + tail;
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

class Load {
public:
    Load(unsigned short port, bool keepAlive, Requests& requests)
        : port_(port),
          keepAlive_(keepAlive),
          requests_(requests),
          ep_(epoll_create1(0)),
          conns_(kConnections) {}
    ~Load() {
        for (auto& c : conns_)
            if (c.fd >= 0) close(c.fd);
        close(ep_);
    }

    // First every player's first score send (the board the load runs against has its 10,000 players),
    // then the mix: a warm-up, then the measured time.
    LoadResult Run() {
        for (int i = 0; i < kConnections; ++i) Open(i);
        epoll_event events[kConnections];
        while (priming_ < kPlayers + kConnections) {
            int n = epoll_wait(ep_, events, kConnections, 100);
            for (int e = 0; e < n; ++e) Step(static_cast<int>(events[e].data.u32), false);
        }
        auto measureFrom = Clock::now() + kWarmUp, end = measureFrom + kMeasure;
        while (Clock::now() < end) {
            int n = epoll_wait(ep_, events, kConnections, 100);
            for (int e = 0; e < n; ++e)
                Step(static_cast<int>(events[e].data.u32), Clock::now() >= measureFrom);
        }
        LoadResult r;
        r.errors = errors_;
        if (latenciesUs_.empty()) return r;
        r.rps = latenciesUs_.size() / std::chrono::duration<double>(kMeasure).count();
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
    };

    const std::string& NextRequest() {
        if (priming_ < kPlayers + kConnections) {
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
        epoll_event ev{EPOLLIN | EPOLLOUT, {}};
        ev.data.u32 = i;
        epoll_ctl(ep_, EPOLL_CTL_ADD, c.fd, &ev);
        Begin(c);
    }

    void Begin(Conn& c) {
        c.out = NextRequest();
        c.sent = 0;
        c.in.clear();
        c.began = Clock::now();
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
                if (keepAlive_ && !closed) {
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
    std::vector<uint32_t> latenciesUs_;
    long errors_ = 0;
};

void Report(const std::string& name, const LoadResult& r) {
    PrintFigure(("server_" + name + "_rps").c_str(), r.rps, "req/s");
    PrintFigure(("server_" + name + "_p50_ms").c_str(), r.p50ms, "ms");
    PrintFigure(("server_" + name + "_p99_ms").c_str(), r.p99ms, "ms");
    if (r.errors) std::printf("%s: %ld requests failed\n", name.c_str(), r.errors);
}

// Posts `body` to /runs on 127.0.0.1:port; true on 202.
bool PostProof(unsigned short port, const std::string& body) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::string request =
            "POST /runs HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buf[512];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, n);
    }
    close(fd);
    return reply.compare(8, 4, " 202") == 0;
}

// A proof that keeps the stand-in verifier busy for its whole CPU limit.
std::string BusyProof(int n) {
    char id[32];
    std::snprintf(id, sizeof id, "20250101%02d%02d%02d%03d", n / 3600 % 24, n / 60 % 60, n % 60, n % 1000);
    return std::string("cratecrawl-proof 1\ngame 545\nplayer ") + id +
           " Bench\ndifficulty 0\nclaim 1 0\nfake loop\n";
}

LoadResult RunAgainst(const std::string& db, bool keepAlive, bool verifying = false) {
    // One address plays 10,000 players here: the per-address limits are off, as is the score ceiling.
    std::vector<std::string> args = {
        "--rate", "0",           "--new-ids-per-day", "0",    "--renames-per-day",
        "0",      "--max-score", "99999999",          "--db", db};
    if (verifying)
        args.insert(args.end(),
                    {"--verifiers", "1", "--verifier", CC_FAKE_VERIFIER, "--verify-seconds", "1"});
    else
        args.insert(args.end(), {"--verifiers", "0"});
    scorestest::ServerProcess server(CC_SCORES_EXE, args);
    if (!server.Port()) {
        std::fprintf(stderr, "the server did not start on %s\n", db.c_str());
        return {};
    }
    std::atomic<bool> done{false};
    std::thread feeder;
    if (verifying)
        feeder = std::thread([&] {
            for (int n = 0; !done; ++n) {
                PostProof(server.Port(), BusyProof(n));
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
    Requests requests(keepAlive);
    LoadResult result = Load(server.Port(), keepAlive, requests).Run();
    done = true;
    if (feeder.joinable()) feeder.join();
    server.Stop(SIGTERM);
    return result;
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
    std::string target = scores::RequestTarget(Player(1234, rng), okra::scorecode::kKeyword);
    scores::ScoreQuery query;
    std::string reason;
    scores::ParseScoreQuery(target.substr(target.find('?') + 1), query, reason);
    for (auto _ : state) {
        scores::Submission s;
        benchmark::DoNotOptimize(scores::DecodeSubmission(query, okra::scorecode::kKeyword, s, reason));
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

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, [](const BenchResults& results) {
        PrintFigure("server_decode_us", results.Ns("BM_DecodeSubmission") / 1000, "us");
        PrintFigure("server_reply_format_us", results.Ns("BM_FormatReply") / 1000, "us");
        PrintQuotaFigures();

        fs::path dir = fs::temp_directory_path() / ("cc-scores-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        Report("sqlite", RunAgainst("sqlite:" + (dir / "keepalive.db").string(), true));
        Report("sqlite_verifying", RunAgainst("sqlite:" + (dir / "verifying.db").string(), true, true));
        if (const char* proof = std::getenv("CC_BENCH_PROOF")) TimeVerifier(proof);
        Report("sqlite_new_connection", RunAgainst("sqlite:" + (dir / "perrequest.db").string(), false));

        std::string state = (dir / "pg").string();
        std::string script = CC_PG_SCRATCH;
        if (std::system((script + " start " + state).c_str()) == 0) {
            std::ifstream in(state + ".url");
            std::string url;
            std::getline(in, url);
            Report("postgresql", RunAgainst(url, true));
        } else {
            std::fprintf(stderr, "the scratch PostgreSQL server did not start\n");
        }
        std::system((script + " stop " + state).c_str());
        fs::remove_all(dir);
    });
}
