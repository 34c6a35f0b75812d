// The HTTP front of the score server: asynchronous Boost.Beast sessions on a small thread pool.
// Every request gets an answer with a one-line reason when it is refused; the request head, the
// number of connections (in all and per client address) and the submission queue are bounded, and
// silent or slow connections time out. Besides the game's path it serves /healthz and /metrics, and,
// with a runs database, POST /runs (a run proof, up to 4 MiB), the boards' web page (/ and
// /boards/DIFFICULTY) and the proofs of verified runs (/runs/ID), and /robots.txt. A browser's requests
// are refused with pages of the page's look, and pages and proofs go gzipped where the client takes it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "exchange/scorecode.h"
#include "server/runs/verifierpool.h"
#include "server/scoreboard.h"

namespace scores {

struct ServerOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 8545;  // 0 picks a free port
    // A second listener that alone serves /healthz and /metrics; with port 0 (the default) they are
    // served on the main port instead.
    std::string adminAddress = "127.0.0.1";
    unsigned short adminPort = 0;
    std::string keyword{scorecode::kKeyword};
    int threads = 2;
    double rate = 2;    // sustained requests a second per client; 0 turns limiting off
    double burst = 20;  // requests a client may send at once
    // Peers whose X-Forwarded-For header names the client (load balancers in front of the server).
    std::vector<std::string> trustedProxies;
    // At most this many connections, and never more than the descriptor limit leaves room for.
    std::size_t maxConnections = 4096;
    std::size_t maxConnectionsPerAddress = 64;         // 0: no limit; trusted proxies have none
    std::chrono::milliseconds timeout{10000};          // for reading a request and writing its reply
    std::chrono::milliseconds firstByteTimeout{2000};  // for the first byte of each request
    // Where run proofs are kept (the scores' database URL); empty: no proofs, no page.
    std::string runsDb;
    BoardSource boards = BoardSource::All;  // what the page lists (the board's storage must agree)
    std::string gameLink;  // where the page says the game can be had; empty: it says nothing of it
    VerifyOptions verify;
};

// Raises the process's soft limit on open descriptors to its hard limit.
void RaiseFileLimit();

// The largest request head accepted (request line and headers together).
constexpr std::size_t kMaxRequestHead = 8192;
constexpr std::string_view kHealthPath = "/healthz";
constexpr std::string_view kMetricsPath = "/metrics";

class ScoreServer {
public:
    ScoreServer(ServerOptions options, Scoreboard& board);
    ~ScoreServer();
    ScoreServer(const ScoreServer&) = delete;
    ScoreServer& operator=(const ScoreServer&) = delete;

    // Binds, listens and starts the threads.
    bool Start(std::string& error);
    unsigned short Port() const;
    // Blocks until SIGINT or SIGTERM arrives.
    void WaitForSignal();
    // Stops accepting, lets the board finish what is queued, and ends the threads. The board must not
    // be destroyed before this has run (the destructor runs it).
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace scores
