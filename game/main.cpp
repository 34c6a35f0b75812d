// The cratecrawl executable: the runtime's start-up hooks for the game, and its command line.
//     cratecrawl [--server URL]     plays, sending scores to URL instead of the built-in score server
//     cratecrawl --record FILE      plays and writes the session to FILE (input and seeds, per update)
//     cratecrawl --replay FILE      plays FILE (a recording or a run proof) back, then hands the controls
//                                   to the player
//     cratecrawl --data-dir DIR     keeps scores and settings in DIR (default $CRATECRAWL_DATA_DIR)
//     cratecrawl --help, --version  lists the options, or shows the version
// Every run's proof goes to the score server (POST SERVER/runs) when the run scored and a name is set.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/mygame.h"
#include "game/proof.h"
#include "game/proofplay.h"
#include "game/proofsend.h"
#include "game/readbounded.h"
#include "game/replay.h"
#include "game/watching.h"
#include "host/glfwgame.h"
#include "lumen/lumen.h"
#include "okra/okra.h"

namespace {

replay::Session session;
proof::Player proofPlayer;
bool playingProof = false;
watching::Watcher watcher;

// Plays FILE: a run proof when it begins with the proof's version word, a recorded session otherwise.
bool Replay(const std::string& path, std::string* error) {
    std::string text;
    if (!ReadBounded(path, replay::kMaxRecordingBytes, "recording", &text, error)) return false;
    if (text.rfind(proof::kVersionWord, 0) != 0) {
        watcher.DescribeSession();
        return session.Parse(text, error);
    }
    if (!proofPlayer.Load(text, error)) {
        *error = path + ": " + *error;
        return false;
    }
    watcher.Describe(proofPlayer.proof);
    playingProof = true;
    return true;
}

// The help, printed before any window system starts; the manual page cratecrawl(6) is made from it.
void Usage(std::FILE* to) {
    std::fprintf(
        to,
        "usage: cratecrawl [--server URL] [--record FILE | --replay FILE] [--data-dir DIR]\n"
        "       cratecrawl --help | --version\n"
        "Crate Crawl is a top-down dungeon shooter: open crates for points, health and power shots,\n"
        "and keep away from the monsters. Walk with the cursor keys, WASD or a pad's stick; Z, J,\n"
        "space or Enter fires (X, K or Ctrl fires keeping the facing). Escape pauses, F1 shows the\n"
        "frame rate, F11 switches to full screen, F4 quits. Scores entered under a name are also\n"
        "sent to an online score server, whose boards the menus show beside the local ones.\n"
        "\n"
        "Options:\n"
        "  --server URL\n"
        "      the score server to send scores to and read the online boards from\n"
        "      (default %s)\n"
        "  --record FILE\n"
        "      write the session to FILE, to be played back with --replay\n"
        "  --replay FILE\n"
        "      play a recorded session or a run proof back, then go on playing; while it\n"
        "      plays, P or space pauses, Tab changes the speed (1x, 2x, 4x), F11 switches\n"
        "      to full screen\n"
        "  --data-dir DIR\n"
        "      keep scores and settings in DIR, made when missing (default\n"
        "      $CRATECRAWL_DATA_DIR, else the working directory); files named on\n"
        "      the command line are still found from the working directory\n"
        "  --help\n"
        "      show this help and end\n"
        "  --version\n"
        "      show the version and end\n"
        "\n"
        "Files:\n"
        "  DIR/.vesperstate\n"
        "      the scores, settings and player's name, in the data directory DIR\n"
        "  DIR/.vesperwindow\n"
        "      the window's size and place, and whether it was full screen, as the\n"
        "      player left it\n"
        "  DIR/gamecontrollerdb.txt\n"
        "      extra gamepad mappings (SDL's format) for pads GLFW does not know\n"
        "\n"
        "Environment:\n"
        "  CRATECRAWL_DATA_DIR\n"
        "      the data directory when --data-dir is not given; the cratecrawl\n"
        "      launcher sets it to $XDG_DATA_HOME/cratecrawl (~/.local/share/cratecrawl)\n"
        "      when it is not set\n",
        CC_SCORE_SERVER);
}

// Moves into the player's data directory, making it when missing.
void EnterDataDirectory(const char* dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (!error) std::filesystem::current_path(dir, error);
    if (error) {
        std::fprintf(stderr, "cratecrawl: cannot use the data directory %s: %s\n", dir,
                     error.message().c_str());
        std::exit(1);
    }
}

}  // namespace

// Answered before the host starts its window system, so that they work anywhere and change nothing.
int nxEarlyMain(int count, const char* values[]) {
    for (int i = 1; i < count; ++i) {
        if (std::strcmp(values[i], "--help") == 0) {
            Usage(stdout);
            return 0;
        }
        if (std::strcmp(values[i], "--version") == 0) {
            std::printf("cratecrawl %s\n", CC_VERSION);
            return 0;
        }
    }
    return -1;
}

void nxInit() {
    lumen::InitGlobals();
    okra::InitGlobals();
}

int nxMain() {
    const char* dataDir = std::getenv("CRATECRAWL_DATA_DIR");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) {
            dataDir = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--server") == 0 && i + 1 < argc) {
            ScoreServer = String(argv[++i]);
            continue;
        }
        bool record = std::strcmp(argv[i], "--record") == 0, play = std::strcmp(argv[i], "--replay") == 0;
        if ((record || play) && i + 1 < argc && !session.Recording() && !session.Playing() && !playingProof) {
            std::string error;
            if (record ? session.Record(argv[++i], &error) : Replay(argv[++i], &error)) continue;
            std::fprintf(stderr, "cratecrawl: %s\n", error.c_str());
            std::exit(2);
        }
        std::fprintf(stderr, "cratecrawl: unknown or incomplete option '%s'\n", argv[i]);
        Usage(stderr);
        std::exit(2);
    }
    // Files named on the command line are open by now: they were the player's, from where they started.
    if (dataDir && *dataDir) EnterDataDirectory(dataDir);
    // A replay opens the window it was recorded in, so that its first update sees the same screen;
    // otherwise the window is the player's, as they left it.
    if (session.Playing()) {
        NxGlfwGame::GlfwGame()->SetFirstWindow(session.Width(), session.Height(), NxDesktopGame::kFirstFlags);
    } else if (!playingProof) {
        okra::OKRA_Fullscreen = NxGlfwGame::GlfwGame()->RememberWindow() ? 1 : 0;
    }
    SendingGame* game = new SendingGame(&session, playingProof ? &proofPlayer : nullptr);
    if (session.Playing() || playingProof) game->watcher = &watcher;
    return 0;
}
