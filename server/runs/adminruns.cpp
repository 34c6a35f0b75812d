// The admin command's runs subcommands over the run store.
#include "server/runs/adminruns.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "server/runs/runstore.h"

namespace scores {
namespace {

constexpr const char* kUsage =
    "usage: cratecrawl-scores admin [--db URL] runs list [queued|verifying|verified|rejected|all] [COUNT]\n"
    "       cratecrawl-scores admin [--db URL] runs show ID [--proof]\n"
    "       cratecrawl-scores admin [--db URL] runs reverify|delete ID\n";
constexpr int kDefaultCount = 20;

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int Failed(const std::string& error) {
    std::fprintf(stderr, "cratecrawl-scores admin: %s\n", error.c_str());
    return 1;
}

template <class T>
bool Number(std::string_view text, T& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out > 0;
}

std::string When(int64_t unixSeconds) {
    if (unixSeconds == 0) return "-";
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

int List(RunStore& store, const std::string& state, int count) {
    auto runs = store.List(state, count);
    if (!runs) return Failed(store.LastError());
    std::printf("%-6s %-4s %-2s %-17s %-13s %10s %10s  %-9s %s\n", "id", "game", "d", "user id", "name",
                "claim", "score", "state", "reason");
    for (const RunInfo& r : *runs)
        std::printf("%-6lld %-4d %-2d %-17s %-13s %10lld %10lld  %-9s %s\n", static_cast<long long>(r.id),
                    r.header.game, r.header.gameType, r.header.userId.c_str(), r.header.name.c_str(),
                    static_cast<long long>(r.header.score), static_cast<long long>(r.score), r.state.c_str(),
                    r.reason.c_str());
    return 0;
}

int Show(RunStore& store, int64_t id, bool proofText) {
    bool found = false;
    if (proofText) {
        std::string proof;
        if (!store.Proof(id, proof, found, false)) return Failed(store.LastError());
        if (!found) return Failed("no run " + std::to_string(id));
        std::fwrite(proof.data(), 1, proof.size(), stdout);
        return 0;
    }
    RunInfo r;
    if (!store.Show(id, r, found)) return Failed(store.LastError());
    if (!found) return Failed("no run " + std::to_string(id));
    const char* names[] = {"Easy", "Normal", "Hard"};
    std::printf("run %lld\n", static_cast<long long>(r.id));
    std::printf("game        %d, %s\n", r.header.game, names[(r.header.gameType + 2) % 3]);
    std::printf("player      %s %s\n", r.header.userId.c_str(), r.header.name.c_str());
    std::printf("build       %s\n", r.header.build.c_str());
    std::printf("claim       score %lld, awards %lld\n", static_cast<long long>(r.header.score),
                static_cast<long long>(r.header.awards));
    std::printf("received    %s UTC from %s\n", When(r.received).c_str(), r.client.c_str());
    std::printf("proof       %lld bytes, %lld stored\n", static_cast<long long>(r.proofBytes),
                static_cast<long long>(r.storedBytes));
    std::printf("state       %s%s%s\n", r.state.c_str(), r.reason.empty() ? "" : ": ", r.reason.c_str());
    if (r.state == "verified" || r.state == "rejected")
        std::printf("recomputed  score %lld, awards %lld, %lld updates, in %.2f s, %s UTC\n",
                    static_cast<long long>(r.score), static_cast<long long>(r.awards),
                    static_cast<long long>(r.updates), r.seconds, When(r.finished).c_str());
    if (r.state == "verifying")
        std::printf("claimed by  %s until %s UTC\n", r.claimedBy.c_str(), When(r.leaseUntil).c_str());
    std::printf("claims      %lld\n", static_cast<long long>(r.claims));
    return 0;
}

}  // namespace

int RunAdminRuns(const std::string& db, const std::vector<std::string_view>& args) {
    if (args.empty()) return Usage();
    const std::string_view command = args[0];
    std::string state;
    int count = kDefaultCount;
    int64_t id = 0;
    bool proofText = false;
    if (command == "list") {
        std::size_t next = 1;
        if (args.size() > next && !Number(args[next], count)) {
            state = args[next++];
            if (state == "all")
                state.clear();
            else if (state != "queued" && state != "verifying" && state != "verified" && state != "rejected")
                return Usage();
            if (args.size() > next && !Number(args[next++], count)) return Usage();
        } else if (args.size() > next) {
            ++next;
        }
        if (args.size() > next) return Usage();
    } else if (command == "show" || command == "reverify" || command == "delete") {
        if (args.size() < 2 || !Number(args[1], id)) return Usage();
        proofText = command == "show" && args.size() == 3 && args[2] == "--proof";
        if (args.size() > (proofText ? 3u : 2u)) return Usage();
    } else {
        return Usage();
    }

    // A mistyped SQLite path must fail rather than make an empty database.
    if (db.starts_with("sqlite:") && !std::filesystem::is_regular_file(db.substr(7)))
        return Failed("no database at " + db.substr(7));
    std::string error;
    auto store = RunStore::Open(db, error);
    if (!store) return Failed(error);
    if (command == "list") return List(*store, state, count);
    if (command == "show") return Show(*store, id, proofText);
    auto touched = command == "reverify" ? store->Reverify(id) : store->Delete(id);
    if (!touched) return Failed(store->LastError());
    std::printf(
        "runs %s: %s\n", std::string(command).c_str(),
        *touched
            ? ("run " + std::to_string(id) + (command == "delete" ? " deleted" : " queued again")).c_str()
            : ("no run " + std::to_string(id)).c_str());
    return *touched ? 0 : 1;
}

}  // namespace scores
