// The admin command's runs subcommands over the run store.
#include "server/runs/adminruns.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "server/runs/proof.h"
#include "server/runs/runstore.h"
#include "server/storage.h"

namespace scores {
namespace {

// Printed by every command-line error; Usage returns exit code 2.
constexpr const char* kUsage =
    "usage: cratecrawl-scores admin [--db URL] runs list [queued|verifying|verified|rejected|all] [COUNT]\n"
    "       cratecrawl-scores admin [--db URL] runs show ID [--proof]\n"
    "       cratecrawl-scores admin [--db URL] runs reverify|delete ID\n";
// Rows listed when COUNT is not given.
constexpr int kDefaultCount = 20;

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Exit code 1 is shared by database failures and a run that is not there.
int Failed(const std::string& error) {
    std::fprintf(stderr, "cratecrawl-scores admin: %s\n", error.c_str());
    return 1;
}

// Succeeds only when all of the text is a number and the number is above zero, so "0", "-3" and
// "5x" are all refused.
template <class T>
bool Number(std::string_view text, T& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out > 0;
}

// A stored time of 0 means never set and prints as "-". Other times print in UTC.
std::string When(int64_t unixSeconds) {
    if (unixSeconds == 0) return "-";
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Rows come as the store's List returns them, newest first. An empty state lists every state.
int List(RunStore& store, const std::string& state, int count) {
    auto runs = store.List(state, count);
    if (!runs) return Failed(runs.Error());
    // Header widths match the row format below. "d" is the board difficulty, 1..3. "claim" is the
    // score the player sent, and "score" is the verifier's recomputed one, which is 0 until a
    // verdict exists.
    std::printf("%-6s %-4s %-2s %-17s %-13s %10s %10s  %-9s %s\n", "id", "game", "d", "user id", "name",
                "claim", "score", "state", "reason");
    for (const RunInfo& r : *runs)
        std::printf("%-6lld %-4d %-2d %-17s %-13s %10lld %10lld  %-9s %s\n", static_cast<long long>(r.id),
                    r.header.game, GameType(r.header), r.header.userId.c_str(), PaddedName(r.header).c_str(),
                    r.header.score, r.verdict.score, r.state.c_str(), r.verdict.reason.c_str());
    return 0;
}

// Writes the whole proof text to stdout, decompressed, with nothing added, so it can be piped to a
// file.
int ShowProof(RunStore& store, int64_t id) {
    auto proof = store.Proof(id, false);
    if (!proof) return Failed(proof.Error());
    // The outer Result says whether the query worked. The inner optional is empty when no run has
    // this id.
    if (!*proof) return Failed("no run " + std::to_string(id));
    std::fwrite((*proof)->data(), 1, (*proof)->size(), stdout);
    return 0;
}

int Show(RunStore& store, int64_t id) {
    auto shown = store.Show(id);
    if (!shown) return Failed(shown.Error());
    if (!*shown) return Failed("no run " + std::to_string(id));
    const RunInfo& r = **shown;
    const proof::Verdict& v = r.verdict;
    std::printf("run %lld\n", static_cast<long long>(r.id));
    // kGameTypeLabels is indexed by the header's difficulty, which counts from 0.
    std::printf("game        %d, %s\n", r.header.game,
                std::string(kGameTypeLabels[r.header.difficulty]).c_str());
    std::printf("player      %s %s\n", r.header.userId.c_str(), PaddedName(r.header).c_str());
    std::printf("build       %s\n", r.header.build.c_str());
    std::printf("claim       score %lld, awards %lld\n", r.header.score, r.header.awards);
    std::printf("received    %s UTC from %s\n", When(r.received).c_str(), r.client.c_str());
    std::printf("proof       %lld bytes, %lld stored\n", static_cast<long long>(r.proofBytes),
                static_cast<long long>(r.storedBytes));
    // The reason comes after a colon only when the verdict has one.
    std::printf("state       %s%s%s\n", r.state.c_str(), v.reason.empty() ? "" : ": ", v.reason.c_str());
    // Recomputed values and the finish time are shown only once a verdict exists.
    if (r.state == "verified" || r.state == "rejected")
        std::printf("recomputed  score %lld, awards %lld, %d updates, in %.2f s, %s UTC\n", v.score, v.awards,
                    v.updates, r.seconds, When(r.finished).c_str());
    // A run being verified shows which worker holds it and when that lease ends.
    if (r.state == "verifying")
        std::printf("claimed by  %s until %s UTC\n", r.claimedBy.c_str(), When(r.leaseUntil).c_str());
    std::printf("claims      %lld\n", static_cast<long long>(r.claims));
    return 0;
}

}  // namespace

// The whole command line is checked before the database is opened, so a wrong command returns 2
// without touching storage.
int RunAdminRuns(const std::string& db, const std::vector<std::string_view>& args) {
    if (args.empty()) return Usage();
    const std::string_view command = args[0];
    std::string state;
    int count = kDefaultCount;
    int64_t id = 0;
    bool proofText = false;
    if (command == "list") {
        std::size_t next = 1;
        // A first argument that is a number is taken as COUNT. Anything else is taken as STATE,
        // and a COUNT may follow. For "list queued 5", state is "queued" and count is 5. For "list
        // 5", count is 5 and the state stays empty.
        if (args.size() > next && !Number(args[next], count)) {
            state = args[next++];
            // An empty state stands for all states in RunStore::List.
            if (state == "all")
                state.clear();
            else if (state != "queued" && state != "verifying" && state != "verified" && state != "rejected")
                return Usage();
            if (args.size() > next && !Number(args[next++], count)) return Usage();
        } else if (args.size() > next) {
            ++next;
        }
        // Any word left over after STATE and COUNT is an error.
        if (args.size() > next) return Usage();
    } else if (command == "show" || command == "reverify" || command == "delete") {
        if (args.size() < 2 || !Number(args[1], id)) return Usage();
        // --proof is accepted only as the third word of show. The next line then refuses any other
        // extra word.
        proofText = command == "show" && args.size() == 3 && args[2] == "--proof";
        if (args.size() > (proofText ? 3u : 2u)) return Usage();
    } else {
        return Usage();
    }

    std::string error;
    if (!ExistingDatabase(db, error)) return Failed(error);
    // Creates the run tables and indexes if they are missing, so these commands work on a database
    // no verifier has used yet.
    if (auto made = RunStore::MakeTables(db); !made) return Failed(made.Error());
    auto opened = RunStore::Open(db);
    if (!opened) return Failed(opened.Error());
    RunStore& store = **opened;
    if (command == "list") return List(store, state, count);
    if (command == "show") return proofText ? ShowProof(store, id) : Show(store, id);
    // Each of these returns false when no run has the id. Both also rebuild the player's verified
    // board row in the same transaction.
    auto found = command == "reverify" ? store.Reverify(id) : store.Delete(id);
    if (!found) return Failed(found.Error());
    std::printf(
        "runs %s: %s\n", std::string(command).c_str(),
        *found ? ("run " + std::to_string(id) + (command == "delete" ? " deleted" : " queued again")).c_str()
               : ("no run " + std::to_string(id)).c_str());
    // A missing run exits with 1, after the message above.
    return *found ? 0 : 1;
}

}  // namespace scores
