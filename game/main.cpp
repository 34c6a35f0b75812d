// The cratecrawl executable: the runtime's start-up hooks for the game, and its command line.
//     cratecrawl [--server URL]     plays, sending scores to URL instead of the built-in score server
//     cratecrawl --help             lists the options
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/mygame.h"
#include "host/glfwgame.h"
#include "lumen/lumen.h"
#include "okra/okra.h"

namespace {

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: cratecrawl [--server URL]\n"
                 "  --server URL  the score server to send scores to and read the online boards from\n"
                 "                (default %s)\n"
                 "  --help        show this list and end\n",
                 ScoreServer.ToCString().c_str());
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
        std::fprintf(stderr, "cratecrawl: unknown or incomplete option '%s'\n", argv[i]);
        Usage(stderr);
        std::exit(2);
    }
    new MyGame;
    return 0;
}
