// cratecrawl-scores: the online score board of Crate Crawl.
//   cratecrawl-scores [OPTION VALUE]...    serve (options.h holds the options; --help prints them)
//   cratecrawl-scores admin [--db URL] ... the operator's commands on the same database (admin.h)
#include <cstdio>
#include <string>
#include <string_view>

#include "server/admin.h"
#include "server/httpserver.h"
#include "server/options.h"
#include "server/runs/runstore.h"

namespace {

int Failed(const std::string& error) {
    std::fprintf(stderr, "cratecrawl-scores: %s\n", error.c_str());
    return 1;
}

// Serves until SIGINT or SIGTERM: the database's tables, the board over them, then the HTTP server.
int Serve(scores::Settings settings) {
    scores::RaiseFileLimit();
    // The runs' tables come first: a board of verified runs reads one of them.
    if (auto made = scores::RunStore::MakeTables(settings.db); !made) return Failed(made.Error());
    std::string error;
    auto storage = scores::OpenStorage(settings.db, error, settings.server.boards);
    if (!storage) return Failed(error);
    scores::Scoreboard board(std::move(storage), settings.limits);
    if (!board.Start(error)) return Failed(error);

    settings.server.runsDb = settings.db;
    if (settings.server.verify.verifier.empty()) scores::FindDefaultVerifier(settings.server.verify);
    const std::string address = settings.server.address;
    scores::ScoreServer server(std::move(settings.server), board);
    if (!server.Start(error)) return Failed(error);
    std::printf("cratecrawl-scores listening on %s:%u\n", address.c_str(), server.Port());
    std::fflush(stdout);
    server.WaitForSignal();
    server.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "admin") return scores::RunAdmin(argc - 2, argv + 2);
    scores::Settings settings = scores::DefaultSettings();
    std::string message;
    switch (scores::ReadCommandLine({argv + 1, argv + argc}, settings, message)) {
        case scores::Command::Help:
            std::fputs(scores::HelpText().c_str(), stdout);
            return 0;
        case scores::Command::Version:
            std::printf("cratecrawl-scores %s\n", CC_VERSION);
            return 0;
        case scores::Command::Wrong:
            std::fputs(message.c_str(), stderr);
            return 2;
        case scores::Command::Serve:
            break;
    }
    return Serve(std::move(settings));
}
