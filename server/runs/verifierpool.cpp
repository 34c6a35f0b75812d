// The workers of the verification pool and how a sandbox's end becomes a verdict.
#include "server/runs/verifierpool.h"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "server/log.h"
#include "server/runs/proof.h"
#include "server/storage.h"

namespace scores {
namespace {

using Clock = std::chrono::steady_clock;

// An idle worker waits at most this long after finding no claimable proof; Wake cuts the wait
// short, but nothing wakes it for work that appears in the store by other routes.
constexpr auto kPollEvery = std::chrono::seconds(1);  // for other instances' proofs and lapsed claims
constexpr auto kRetryAfterTrouble = std::chrono::seconds(5);
// Healthy adds this to the sandbox's wall-clock limit; with the default 120 s of CPU time that
// limit is 241 s, so a worker whose last beat is more than 246 s old counts as stuck.
constexpr auto kStuckGrace = std::chrono::seconds(5);  // beyond the wall-clock limit
// With memoryMiB 1024, a SIGABRT counts as running out of memory only when the peak resident size
// reached 512 MiB.
constexpr double kOutOfMemoryShare = 0.5;              // of the limit, resident at a crash

}  // namespace

// Judge fills it; left at its defaults it is an unverified verdict with reason Proof that is
// recorded rather than given back.
struct VerifierPool::Outcome {
    proof::Verdict verdict;
    double seconds = 0;
    Rejection why = Rejection::Proof;
    bool retry = false;  // not the proof's fault: give it back
};

// Turns a sandbox end into an outcome without side effects: NotStarted and Cancelled give the
// proof back, the three limits and signals reject it, and only a normal exit is read as a verdict
// line.
VerifierPool::Outcome VerifierPool::Judge(const SandboxResult& r, const proof::Header& claim,
                                          const VerifyOptions& options) {
    Outcome o;
    o.seconds = r.seconds;
    // Sets the rejection reason and returns a copy of `o`, so each case ends in one statement.
    auto reject = [&](Rejection why, std::string reason) {
        o.why = why;
        o.verdict.reason = std::move(reason);
        return o;
    };
    switch (r.end) {
        case SandboxResult::End::NotStarted:
        case SandboxResult::End::Cancelled:
            // Cancelled means tick returned false because the pool is stopping, so the proof is
            // not at fault and Verify releases its claim.
            o.retry = true;
            return o;
        case SandboxResult::End::CpuLimit:
            return reject(Rejection::Timeout, "verification used more than " +
                                                  std::to_string(options.cpu.count()) + " s of CPU time");
        case SandboxResult::End::WallClock:
            // The limit is kept in milliseconds; with cpu 120 it is 241000 ms and reads "241 s".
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
            // Worked case with memoryMiB 1024: SIGABRT at maxResidentKiB 600000 (about 586 MiB) is
            // Memory; SIGABRT at 100 MiB, or SIGSEGV at any size, is Crashed.
            if (r.code == SIGABRT &&
                residentMiB >= kOutOfMemoryShare * static_cast<double>(options.memoryMiB))
                return reject(Rejection::Memory, "the verifier ran out of memory (" +
                                                     std::to_string(options.memoryMiB) + " MiB)");
            // sigabbrev_np gives the name without its "SIG" prefix (for example "SEGV"), or null
            // for a number it does not know, in which case the number is shown.
            const char* name = sigabbrev_np(r.code);
            return reject(Rejection::Crashed, "the verifier crashed (SIG" +
                                                  std::string(name ? name : std::to_string(r.code)) + ")");
        }
        case SandboxResult::End::Exited:
            break;
    }
    proof::Verdict line;
    // Only exit status 0 or 1 with a readable verdict line counts as an answer; anything else,
    // even a clean exit 2, is a crash.
    if ((r.code != 0 && r.code != 1) || !proof::ReadVerdictLine(r.output, &line))
        return reject(Rejection::Crashed,
                      "the verifier failed (exit status " + std::to_string(r.code) + ", no verdict)");
    o.verdict = line;
    // The verdict keeps the line's other fields, but every reject below must return it unverified.
    o.verdict.verified = false;  // until the checks below pass
    if (!line.verified) return reject(Rejection::Proof, line.reason);
    // A verified line together with exit status 1 contradicts itself, so it is treated as a crash
    // and not believed.
    if (r.code != 0) return reject(Rejection::Crashed, "the verifier said verified but failed");
    // The proof's header must match exactly: a header claiming 100 with 3 awards but verified at
    // 90 with 3 awards is rejected as a false claim.
    if (line.score != claim.score || line.awards != claim.awards)
        return reject(Rejection::Claim, "the run scored " + std::to_string(line.score) + " with " +
                                            std::to_string(line.awards) + " awards, not the claimed " +
                                            std::to_string(claim.score) + " with " +
                                            std::to_string(claim.awards));
    o.verdict.verified = true;
    return o;
}

// Example: cpu 120 gives a wall limit of 241000 ms and memoryMiB 1024 gives 1 GiB of address
// space; maxOutput keeps the SandboxLimits default.
SandboxLimits VerifyOptions::Limits() const {
    SandboxLimits limits;
    limits.cpu = cpu;
    limits.wall = std::chrono::milliseconds(cpu) * 2 + std::chrono::seconds(1);
    limits.memoryBytes = memoryMiB << 20;
    return limits;
}

// When /proc/self/exe cannot be read, the bare name is used, which access() then resolves against
// the working directory. With workers already 0 the path is set but not checked.
void FindDefaultVerifier(VerifyOptions& options) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    options.verifier =
        (ec ? std::filesystem::path("cratecrawl-verify") : self.parent_path() / "cratecrawl-verify").string();
    if (options.workers == 0 || access(options.verifier.c_str(), X_OK) == 0) return;
    Log("no verifier at " + options.verifier + ": run proofs are stored and wait (give --verifier PATH)");
    options.workers = 0;
}

// Each worker thread uses its own store; only `beat` is read from other threads (by Healthy),
// which is why it is atomic.
struct VerifierPool::Worker {
    std::unique_ptr<RunStore> store;
    std::string name;
    std::atomic<int64_t> beat{0};  // steady-clock milliseconds of the last sign of life
    std::thread thread;
    void Beat() {
        beat = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    }
};

// options_ is declared before gate_, so gate_ is built from the moved-in copy.
VerifierPool::VerifierPool(std::string dbUrl, VerifyOptions options, Metrics& metrics)
    : dbUrl_(std::move(dbUrl)), options_(std::move(options)), metrics_(metrics), gate_(options_.busyShare) {}

// Joins the worker threads before the members they use are destroyed.
VerifierPool::~VerifierPool() { Stop(); }

// Every connection is opened before any thread starts, so a failure returns with no worker
// running.
Result<> VerifierPool::Start() {
    if (options_.workers <= 0) return Done{};
    if (access(options_.verifier.c_str(), X_OK) != 0)
        return Failure{"cannot run the verifier " + options_.verifier + ": " + std::strerror(errno)};
    const std::string instance = NewWriterId();
    for (int i = 0; i < options_.workers; ++i) {
        auto worker = std::make_unique<Worker>();
        // Claims, renewals and verdicts do not wait for the disk: each such wait held SQLite's write lock,
        // which the score writer then waited for, and a power cut that undoes one only has the proof
        // verified again.
        auto store = RunStore::Open(dbUrl_, false);
        if (!store) return Failure{store.Error()};
        worker->store = std::move(*store);
        worker->name = instance + "-" + std::to_string(i);
        worker->Beat();
        workers_.push_back(std::move(worker));
    }
    // The release runs once, on the first worker's connection, before any thread can hold a claim,
    // so it only frees claims left by an earlier run.
    if (dbUrl_.starts_with("sqlite:")) {
        if (auto released = workers_[0]->store->ReleaseAll(); !released)
            return Failure{"cannot queue the unfinished proofs again: " + released.Error()};
    }
    // Workers live behind unique_ptr, so the raw pointer each thread captures stays valid however
    // the vector grows.
    for (auto& worker : workers_) worker->thread = std::thread([this, w = worker.get()] { Work(*w); });
    return Done{};
}

// stopping_ is set under mutex_ so a worker between checking its wait predicate and sleeping
// cannot miss the notification. Workers also see it in tick (which cancels a running verifier) and
// in Pause.
void VerifierPool::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_)
        if (worker->thread.joinable()) worker->thread.join();
}

// A counter rather than a flag: Work snapshots it under the lock, so any Wake after that snapshot
// ends the wait even if several arrive; notify_one rouses a single idle worker.
void VerifierPool::Wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakes_;
    }
    wake_.notify_one();
}

// startError_ is written before cannotStart_ is set, so once the flag is seen, the message read
// under the lock belongs to it.
Result<> VerifierPool::Healthy() const {
    if (cannotStart_) {
        std::lock_guard lock(errorMutex_);
        return Failure{"the verifier cannot be started: " + startError_};
    }
    auto limit = options_.Limits().wall + kStuckGrace;
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        // Idle workers beat at least every poll and busy ones on every tick, so only a call that
        // hangs (Claim, Finish, or a sandbox whose ticks stop) lets the gap exceed the limit.
        auto idle = std::chrono::milliseconds(now - workers_[i]->beat);
        if (idle > limit)
            return Failure{"verification worker " + std::to_string(i) + " has not moved for " +
                           std::to_string(idle.count() / 1000) + " s"};
    }
    return Done{};
}

void VerifierPool::Work(Worker& w) {
    RunStore& store = *w.store;
    while (!stopping_) {
        w.Beat();
        // Claim either fails, finds nothing (empty optional), or hands over one proof, and each
        // case gets one branch below.
        auto claimed = store.Claim(w.name, UnixNow());
        if (!claimed) {
            LogThrottled("claim", "cannot take a proof to verify: " + claimed.Error());
            Pause(kRetryAfterTrouble);
        } else if (!*claimed) {
            // The waiting count reaches the metrics only while a worker is idle.
            if (auto waiting = store.Waiting()) metrics_.ProofsWaiting(*waiting);
            std::unique_lock lock(mutex_);
            uint64_t seen = wakes_;
            wake_.wait_for(lock, kPollEvery, [&] { return stopping_ || wakes_ != seen; });
        } else {
            Verify(w, **claimed);
        }
    }
}

void VerifierPool::Pause(std::chrono::seconds pause) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, pause, [&] { return stopping_.load(); });
}

// A proof whose header cannot be read is recorded as rejected with the parse error, without
// running the verifier.
void VerifierPool::Verify(Worker& w, const ClaimedProof& claimed) {
    Outcome outcome;
    if (auto header = ReadProofHeader(claimed.text))
        outcome = Judge(RunVerifier(w, claimed), *header, options_);
    else
        outcome.verdict.reason = header.Error();
    w.Beat();
    if (!outcome.retry) return Record(w, claimed.id, outcome);
    if (auto released = w.store->Release(claimed.id, w.name); !released)
        LogThrottled("release", "cannot give proof " + std::to_string(claimed.id) +
                                    " back to the queue: " + released.Error());
    // The pause stops a verifier that cannot start from spinning through claim and release; Pause
    // returns at once when the pool is stopping.
    if (!stopping_) Pause(kRetryAfterTrouble);
}

SandboxResult VerifierPool::RunVerifier(Worker& w, const ClaimedProof& claimed) {
    SandboxCalls calls;
    // Each tick renews the claim so it does not lapse during a long run; a failed renewal is only
    // logged, and Record later learns whether another worker took the proof.
    calls.tick = [&] {
        w.Beat();
        if (auto renewed = w.store->Renew(claimed.id, w.name, UnixNow()); !renewed)
            LogThrottled("renew", "cannot renew the claim of proof " + std::to_string(claimed.id) + ": " +
                                      renewed.Error());
        return !stopping_;
    };
    calls.mayRun = [this](pid_t pid) { return gate_.MayRun(pid); };
    calls.ended = [this](pid_t pid, double cpuSeconds) { gate_.Ended(pid, cpuSeconds); };
    SandboxResult result = RunSandboxed(options_.verifier, {"-"}, claimed.text, options_.Limits(), calls);
    metrics_.VerifierHeld(result.heldSeconds);
    // A cancelled run leaves the flag as it was; any other end shows the verifier could start and
    // clears it.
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
    return result;
}

// Finish fails on a storage error, returns false when this worker no longer holds the claim, and
// only a true result counts in the metrics.
void VerifierPool::Record(Worker& w, int64_t id, const Outcome& outcome) {
    auto finished = w.store->Finish(id, w.name, outcome.verdict, outcome.seconds, UnixNow());
    if (!finished) {
        LogThrottled("verdict",
                     "cannot record the verdict on proof " + std::to_string(id) + ": " + finished.Error());
        return;  // the claim lapses and the proof is verified again
    }
    if (!*finished) {
        Log("the claim of proof " + std::to_string(id) + " lapsed before its verdict; another worker has it");
        return;
    }
    if (outcome.verdict.verified)
        metrics_.ProofVerified(outcome.seconds);
    else
        metrics_.ProofRejected(outcome.why, outcome.seconds);
}

}  // namespace scores
