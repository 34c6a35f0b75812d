// The admin command: argument parsing and printing over Storage::List and Storage::Change.
#include "server/admin.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "server/runs/adminruns.h"
#include "server/runs/runstore.h"
#include "server/storage.h"

namespace scores {
namespace {

constexpr const char* kAdminUsage =
    "usage: cratecrawl-scores admin [--db URL] list GAME DIFFICULTY [COUNT]\n"
    "       cratecrawl-scores admin [--db URL] hide|show|delete GAME USERID [DIFFICULTY]\n"
    "       cratecrawl-scores admin [--db URL] runs list|show|reverify|delete ... (run proofs)\n"
    "DIFFICULTY is 1 (Easy), 2 (Normal) or 3 (Hard); without it the command acts on the whole player.\n";
constexpr int kDefaultListCount = 20;

// Accepts only when the whole text is one decimal number inside [low, high]. For example, "3x"
// fails because parsing stops before the x, "0" fails a low of 1, and a number too large for int
// fails through from_chars's out-of-range error.
bool Number(std::string_view text, int& out, int low, int high) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= low && out <= high;
}

// Exit code 2 marks bad arguments, apart from the 1 that Failed gives for errors met while
// running.
int Usage() {
    std::fputs(kAdminUsage, stderr);
    return 2;
}

int Failed(const std::string& error) {
    std::fprintf(stderr, "cratecrawl-scores admin: %s\n", error.c_str());
    return 1;
}

// Asks storage for at most `count` rows of one board and prints them numbered from 1. A failed
// read prints the storage's last error and exits 1.
int List(Storage& storage, int game, int gameType, int count) {
    auto entries = storage.List(game, gameType, count);
    if (!entries) return Failed(storage.LastError());
    std::printf("%-4s %-17s %-13s %10s %7s  %s\n", "#", "user id", "name", "score", "awards", "state");
    int place = 0;
    for (const auto& e : *entries) {
        // A hidden player outranks a hidden entry, so an entry that is both is shown as "player
        // hidden".
        const char* state = e.playerHidden ? "player hidden" : e.hidden ? "hidden" : "shown";
        std::printf("%-4d %-17s %-13s %10lld %7lld  %s\n", ++place, e.entry.userId.c_str(),
                    e.entry.name.c_str(), static_cast<long long>(e.entry.score),
                    static_cast<long long>(e.entry.awards), state);
    }
    return 0;
}

}  // namespace

// "--db URL" is recognised only as the first two arguments. After that, args[0] is the command,
// args[1] the game and args[2] a user id, or for list the difficulty.
int RunAdmin(int argc, char** argv) {
    std::vector<std::string_view> args(argv, argv + argc);
    std::string db = "sqlite:cratecrawl-scores.db";
    if (args.size() >= 2 && args[0] == "--db") {
        db = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    // "runs" and everything after it goes whole to the run-proof commands, before any game number
    // is checked.
    if (!args.empty() && args[0] == "runs") return RunAdminRuns(db, {args.begin() + 1, args.end()});
    if (args.size() < 3) return Usage();
    int game = 0;
    if (!Number(args[1], game, 1, kMaxGame)) return Usage();
    std::string command(args[0]);

    // The change is built before the command is known. For list, args[2] is reparsed as the
    // difficulty into gameType. A gameType left at 0 means the whole player.
    AdminChange change{AdminChange::Action::Hide, game, std::string(args[2]), 0};
    int count = kDefaultListCount;
    if (command == "list") {
        if (args.size() > 4 || !Number(args[2], change.gameType, 1, kGameTypes) ||
            (args.size() == 4 && !Number(args[3], count, 1, 1000000)))
            return Usage();
    } else {
        if (command == "show")
            change.action = AdminChange::Action::Show;
        else if (command == "delete")
            change.action = AdminChange::Action::Delete;
        else if (command != "hide")
            return Usage();
        // The optional fourth argument narrows hide, show or delete to one difficulty. More than
        // four arguments is a usage error.
        if (args.size() > 4 || (args.size() == 4 && !Number(args[3], change.gameType, 1, kGameTypes)))
            return Usage();
    }

    std::string error;
    // Stops with its message before any table is made or storage opened.
    if (!ExistingDatabase(db, error)) return Failed(error);
    // A database made before the run proofs gets their tables, which a deletion reaches.
    if (auto made = RunStore::MakeTables(db); !made) return Failed(made.Error());
    auto storage = OpenStorage(db, error);
    if (!storage) return Failed(error);
    // list only reads and never reaches Storage::Change.
    if (command == "list") return List(*storage, game, change.gameType, count);
    auto touched = storage->Change(change);
    if (!touched) return Failed(storage->LastError());
    std::printf("%s: %d row%s changed\n", command.c_str(), *touched, *touched == 1 ? "" : "s");
    // Exit code 1 when no row matched, so a script can tell an unknown user id from a real change.
    return *touched > 0 ? 0 : 1;
}

}  // namespace scores
