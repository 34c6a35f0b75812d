// cratecrawl-verify PROOF...: plays each run proof (a file, or - for standard input) through the game's
// own update code on the headless host and prints one line per proof:
//     PROOF score S awards A updates U verified
//     PROOF score S awards A updates U rejected REASON
// Exit 0 when every proof is verified, 1 when any was rejected, 2 for a wrong command line.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "exchange/proof.h"
#include "game/readbounded.h"
#include "game/verifier.h"
#include "runtime/vesper.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("cratecrawl-verify %s\n", CC_VERSION);
        return 0;
    }
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || (argv[1][0] == '-' && argv[1][1] != '\0')) {
        std::fprintf(argc >= 2 && std::strcmp(argv[1], "--help") == 0 ? stdout : stderr,
                     "usage: cratecrawl-verify PROOF...   (PROOF - reads standard input)\n"
                     "       cratecrawl-verify --version\n"
                     "Plays each run proof of Crate Crawl again and prints, one line per proof,\n"
                     "  PROOF score S awards A updates U verified|rejected REASON\n"
                     "Exit 0 when every proof is verified, 1 when any was rejected.\n");
        return argc >= 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    // Standard output carries the verdicts alone: whatever the game prints goes to standard error.
    std::FILE* verdicts = fdopen(dup(STDOUT_FILENO), "w");
    if (!verdicts || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "cratecrawl-verify: cannot set up standard output\n");
        return 2;
    }
    dbg_install_signal_handlers();
    gc_init1();
    gc_init2();
    bool allVerified = true;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i], text, error;
        proof::Verdict verdict;
        if (name == "-") {
            if (!ReadUpTo(stdin, proof::kMaxBytes, &text)) verdict.reason = "cannot read standard input";
        } else if (!ReadBounded(name, proof::kMaxBytes, "proof", &text, &error)) {
            verdict.reason = error;
        }
        if (verdict.reason.empty()) verdict = proof::Verify(text);
        allVerified = allVerified && verdict.verified;
        std::fprintf(verdicts, "%s\n", proof::VerdictLine(name, verdict).c_str());
        std::fflush(verdicts);
    }
    return allVerified ? 0 : 1;
}
