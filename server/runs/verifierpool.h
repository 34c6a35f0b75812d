// The verification pool: N worker threads, each with its own database connection, that claim queued run
// proofs (from this server or, with PostgreSQL, any instance), run the verifier on each in the sandbox,
// renew the claim while it runs, and record the verdict. Verifiers run on the CPU time the game's requests
// leave spare (see CpuGate). A crash, a time-out, running out of memory or too much output rejects the
// proof with that reason and the worker goes on; a verifier that cannot be started gives the proof back
// and makes the pool unhealthy. Thread-safe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/metrics.h"
#include "server/runs/cpugate.h"
#include "server/runs/result.h"
#include "server/runs/runstore.h"
#include "server/runs/sandbox.h"

namespace scores {

struct VerifyOptions {
    int workers = 1;       // 0: proofs are stored and wait, nothing is verified here
    std::string verifier;  // the cratecrawl-verify executable
    std::chrono::seconds cpu{120};
    std::size_t memoryMiB = 1024;
    // The share of one core each verifier keeps while the rest of the machine leaves it none to spare
    // (1: verifiers never wait for spare time).
    double busyShare = 0.05;
    // The sandbox's limits; the wall-clock limit of one verification is twice the CPU time and a second.
    SandboxLimits Limits() const;
};

// Sets `options.verifier` to cratecrawl-verify beside the running executable. When there is none, the
// server still runs, storing proofs that wait: it says so on standard error and starts no workers.
void FindDefaultVerifier(VerifyOptions& options);

class VerifierPool {
public:
    VerifierPool(std::string dbUrl, VerifyOptions options, Metrics& metrics);
    ~VerifierPool();
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;

    // Opens a connection per worker and starts them. With SQLite (one server per file) it first queues
    // again every proof a stopped server left half verified.
    Result<> Start();
    // Stops the workers; a verification under way is ended and its proof given back to the queue.
    void Stop();
    // A proof was queued: an idle worker looks at once instead of at its next poll.
    void Wake();
    // Fails with the reason when a worker has not moved for longer than any verification may take, or
    // the verifier cannot be started.
    Result<> Healthy() const;

private:
    struct Worker;
    // What a verification came to: a verdict, or the proof given back (not its fault).
    struct Outcome;
    static Outcome Judge(const SandboxResult& result, const proof::Header& claim,
                         const VerifyOptions& options);
    void Work(Worker& worker);
    // Waits `pause`, or until the pool stops.
    void Pause(std::chrono::seconds pause);
    // One claimed proof: its verifier run in the sandbox, then its verdict recorded or the proof given
    // back.
    void Verify(Worker& worker, const ClaimedProof& claimed);
    SandboxResult RunVerifier(Worker& worker, const ClaimedProof& claimed);
    void Record(Worker& worker, int64_t id, const Outcome& outcome);

    const std::string dbUrl_;
    const VerifyOptions options_;
    Metrics& metrics_;
    CpuGate gate_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    uint64_t wakes_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> cannotStart_{false};
    mutable std::mutex errorMutex_;
    std::string startError_;
};

}  // namespace scores
