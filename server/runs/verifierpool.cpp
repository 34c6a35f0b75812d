// The workers of the verification pool and how a sandbox's end becomes a verdict.
#include "server/runs/verifierpool.h"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "server/log.h"
#include "server/runs/runstore.h"
#include "server/storage.h"

namespace scores {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollEvery = std::chrono::seconds(1);  // for other instances' proofs and lapsed claims
constexpr auto kRetryAfterTrouble = std::chrono::seconds(5);
constexpr auto kStuckGrace = std::chrono::seconds(5);  // beyond the wall-clock limit
constexpr double kOutOfMemoryShare = 0.5;              // of the limit, resident at a crash

int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Outcome {
    Verdict verdict;
    Rejection why = Rejection::Proof;
    bool retry = false;  // not the proof's fault: give it back
};

Outcome Judge(const SandboxResult& r, const ProofHeader& claim, const VerifyOptions& options) {
    Outcome o;
    o.verdict.seconds = r.seconds;
    auto reject = [&](Rejection why, std::string reason) {
        o.why = why;
        o.verdict.reason = std::move(reason);
        return o;
    };
    switch (r.end) {
        case SandboxResult::End::NotStarted:
        case SandboxResult::End::Cancelled:
            o.retry = true;
            return o;
        case SandboxResult::End::CpuLimit:
            return reject(Rejection::Timeout, "verification used more than " +
                                                  std::to_string(options.cpu.count()) + " s of CPU time");
        case SandboxResult::End::WallClock:
            return reject(Rejection::Timeout, "verification took longer than " +
                                                  std::to_string(options.Limits().wall.count() / 1000) +
                                                  " s");
        case SandboxResult::End::Output:
            return reject(Rejection::Output, "the verifier wrote more than " +
                                                 std::to_string(options.Limits().maxOutput / 1024) + " KiB");
        case SandboxResult::End::Signalled: {
            // Under the address-space limit an allocation fails, which ends the verifier with SIGABRT
            // (an uncaught bad_alloc). The peak resident size alone cannot tell: it also counts the
            // server's own pages, which the child shared until its exec.
            double residentMiB = r.maxResidentKiB / 1024.0;
            if (r.code == SIGABRT &&
                residentMiB >= kOutOfMemoryShare * static_cast<double>(options.memoryMiB))
                return reject(Rejection::Memory, "the verifier ran out of memory (" +
                                                     std::to_string(options.memoryMiB) + " MiB)");
            const char* name = sigabbrev_np(r.code);
            return reject(Rejection::Crashed, "the verifier crashed (SIG" +
                                                  std::string(name ? name : std::to_string(r.code)) + ")");
        }
        case SandboxResult::End::Exited:
            break;
    }
    proof::Verdict line;
    if ((r.code != 0 && r.code != 1) || !proof::ReadVerdictLine(r.output, &line))
        return reject(Rejection::Crashed,
                      "the verifier failed (exit status " + std::to_string(r.code) + ", no verdict)");
    o.verdict.score = line.score;
    o.verdict.awards = line.awards;
    o.verdict.updates = line.updates;
    if (!line.verified) return reject(Rejection::Proof, line.reason);
    if (r.code != 0) return reject(Rejection::Crashed, "the verifier said verified but failed");
    if (line.score != claim.score || line.awards != claim.awards)
        return reject(Rejection::Claim, "the run scored " + std::to_string(line.score) + " with " +
                                            std::to_string(line.awards) + " awards, not the claimed " +
                                            std::to_string(claim.score) + " with " +
                                            std::to_string(claim.awards));
    o.verdict.verified = true;
    return o;
}

}  // namespace

SandboxLimits VerifyOptions::Limits() const {
    SandboxLimits limits;
    limits.cpu = cpu;
    limits.wall = std::chrono::milliseconds(cpu) * 2 + std::chrono::seconds(1);
    limits.memoryBytes = memoryMiB << 20;
    return limits;
}

void FindDefaultVerifier(VerifyOptions& options) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    options.verifier =
        (ec ? std::filesystem::path("cratecrawl-verify") : self.parent_path() / "cratecrawl-verify").string();
    if (options.workers == 0 || access(options.verifier.c_str(), X_OK) == 0) return;
    Log("no verifier at " + options.verifier + ": run proofs are stored and wait (give --verifier PATH)");
    options.workers = 0;
}

struct VerifierPool::Worker {
    std::unique_ptr<RunStore> store;
    std::string name;
    std::atomic<int64_t> beat{0};  // steady-clock milliseconds of the last sign of life
    std::thread thread;
    void Beat() {
        beat = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    }
};

VerifierPool::VerifierPool(std::string dbUrl, VerifyOptions options, Metrics& metrics)
    : dbUrl_(std::move(dbUrl)), options_(std::move(options)), metrics_(metrics), gate_(options_.busyShare) {}

VerifierPool::~VerifierPool() { Stop(); }

bool VerifierPool::Start(std::string& error) {
    if (options_.workers <= 0) return true;
    if (access(options_.verifier.c_str(), X_OK) != 0) {
        error = "cannot run the verifier " + options_.verifier + ": " + std::strerror(errno);
        return false;
    }
    const std::string instance = NewWriterId();
    for (int i = 0; i < options_.workers; ++i) {
        auto worker = std::make_unique<Worker>();
        // The server made the tables. Claims, renewals and verdicts do not wait for the disk: each such
        // wait held SQLite's write lock, which the score writer then waited for, and a power cut that
        // undoes one only has the proof verified again.
        worker->store = RunStore::Open(dbUrl_, error, false, false);
        if (!worker->store) return false;
        worker->name = instance + "-" + std::to_string(i);
        worker->Beat();
        workers_.push_back(std::move(worker));
    }
    if (dbUrl_.starts_with("sqlite:") && !workers_[0]->store->ReleaseAll()) {
        error = "cannot queue the unfinished proofs again: " + workers_[0]->store->LastError();
        return false;
    }
    for (auto& worker : workers_) worker->thread = std::thread([this, w = worker.get()] { Work(*w); });
    return true;
}

void VerifierPool::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_)
        if (worker->thread.joinable()) worker->thread.join();
}

void VerifierPool::Wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakes_;
    }
    wake_.notify_one();
}

bool VerifierPool::Healthy(std::string& why) const {
    if (cannotStart_) {
        std::lock_guard lock(errorMutex_);
        why = "the verifier cannot be started: " + startError_;
        return false;
    }
    auto limit = options_.Limits().wall + kStuckGrace;
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        auto idle = std::chrono::milliseconds(now - workers_[i]->beat);
        if (idle > limit) {
            why = "verification worker " + std::to_string(i) + " has not moved for " +
                  std::to_string(idle.count() / 1000) + " s";
            return false;
        }
    }
    return true;
}

void VerifierPool::Work(Worker& w) {
    RunStore& store = *w.store;
    const SandboxLimits limits = options_.Limits();
    while (!stopping_) {
        w.Beat();
        int64_t id = 0;
        std::string proof;
        bool ok = store.Claim(w.name, UnixNow(), id, proof);
        if (ok && id == 0) {
            if (auto waiting = store.Waiting()) metrics_.ProofsWaiting(*waiting);
            std::unique_lock lock(mutex_);
            uint64_t seen = wakes_;
            wake_.wait_for(lock, kPollEvery, [&] { return stopping_ || wakes_ != seen; });
            continue;
        }
        if (!ok) {
            LogThrottled("claim", "cannot take a proof to verify: " + store.LastError());
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, kRetryAfterTrouble, [&] { return stopping_.load(); });
            continue;
        }
        ProofHeader header;
        std::string reason;
        Outcome outcome;
        if (!ParseProofHeader(proof, header, reason)) {
            outcome.verdict.reason = reason;
        } else {
            SandboxCalls calls;
            calls.tick = [&] {
                w.Beat();
                if (!store.Renew(id, w.name, UnixNow()))
                    LogThrottled("renew", "cannot renew the claim of proof " + std::to_string(id) + ": " +
                                              store.LastError());
                return !stopping_;
            };
            calls.mayRun = [this](pid_t pid) { return gate_.MayRun(pid); };
            calls.ended = [this](pid_t pid, double cpuSeconds) { gate_.Ended(pid, cpuSeconds); };
            SandboxResult result = RunSandboxed(options_.verifier, {"-"}, proof, limits, calls);
            metrics_.VerifierHeld(result.heldSeconds);
            outcome = Judge(result, header, options_);
            if (result.end == SandboxResult::End::NotStarted) {
                {
                    std::lock_guard lock(errorMutex_);
                    startError_ = result.error;
                }
                cannotStart_ = true;
                LogThrottled("verifier", "cannot start the verifier: " + result.error);
            } else if (result.end != SandboxResult::End::Cancelled) {
                cannotStart_ = false;
            }
        }
        w.Beat();
        if (outcome.retry) {
            store.Release(id, w.name);
            if (!stopping_) {
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, kRetryAfterTrouble, [&] { return stopping_.load(); });
            }
            continue;
        }
        bool kept = false;
        if (!store.Finish(id, w.name, outcome.verdict, UnixNow(), kept)) {
            LogThrottled("verdict", "cannot record the verdict on proof " + std::to_string(id) + ": " +
                                        store.LastError());
            continue;  // the claim lapses and the proof is verified again
        }
        if (!kept) {
            Log("the claim of proof " + std::to_string(id) +
                " lapsed before its verdict; another worker has it");
            continue;
        }
        if (outcome.verdict.verified)
            metrics_.ProofVerified(outcome.verdict.seconds);
        else
            metrics_.ProofRejected(outcome.why, outcome.verdict.seconds);
    }
}

}  // namespace scores
