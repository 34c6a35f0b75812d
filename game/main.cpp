// The cratecrawl executable: the runtime's start-up hooks for the game, and its command line.
//     cratecrawl [--server URL]     plays, sending scores to URL instead of the built-in score server
//     cratecrawl --record FILE      plays and writes the session to FILE (input and seeds, per update)
//     cratecrawl --replay FILE      plays FILE back, then hands the controls to the player
//     cratecrawl --help             lists the options
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/mygame.h"
#include "game/replay.h"
#include "host/glfwgame.h"
#include "lumen/lumen.h"
#include "okra/okra.h"

namespace {

replay::Session session;

std::string WorkingDirectory() {
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string("an unknown directory") : here.string();
}

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: cratecrawl [--server URL] [--record FILE | --replay FILE]\n"
                 "  --server URL  the score server to send scores to and read the online boards from\n"
                 "                (default %s)\n"
                 "  --record FILE write the session to FILE, to be played back with --replay\n"
                 "  --replay FILE play a recorded session back, then go on playing\n"
                 "  --help        show this list and end\n"
                 "Scores and settings are kept in .vesperstate in the working directory, and extra gamepad\n"
                 "mappings are read from gamecontrollerdb.txt there. The cratecrawl launcher (and the desktop\n"
                 "entry) runs the game in $XDG_DATA_HOME/cratecrawl (~/.local/share/cratecrawl). Started as\n"
                 "it is now, it keeps them in %s/.vesperstate\n",
                 ScoreServer.ToCString().c_str(), WorkingDirectory().c_str());
}

}  // namespace

void nxInit() {
    lumen::InitGlobals();
    okra::InitGlobals();
}

int nxMain() {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            Usage(stdout);
            return 0;  // no application: the host ends at once with exit code 0
        }
        if (std::strcmp(argv[i], "--server") == 0 && i + 1 < argc) {
            ScoreServer = String(argv[++i]);
            continue;
        }
        bool record = std::strcmp(argv[i], "--record") == 0, play = std::strcmp(argv[i], "--replay") == 0;
        if ((record || play) && i + 1 < argc && !session.Recording() && !session.Playing()) {
            std::string error;
            if (record ? session.Record(argv[++i], &error) : session.Play(argv[++i], &error)) continue;
            std::fprintf(stderr, "cratecrawl: %s\n", error.c_str());
            std::exit(2);
        }
        std::fprintf(stderr, "cratecrawl: unknown or incomplete option '%s'\n", argv[i]);
        Usage(stderr);
        std::exit(2);
    }
    if (session.Recording() || session.Playing()) {
        new replay::ReplayGame(&session);
    } else {
        new MyGame;
    }
    return 0;
}
