// The run-proof reader on arbitrary text: it reads a proof or refuses it with a reason, and a proof it
// reads writes back to text that reads to the same proof, byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/proof.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Most inputs should get past the version word and the header, so half of them are given both.
    if (size > 0 && data[0] & 1) {
        text =
            "cratecrawl-proof 1\ngame 545\nbuild 1.0.0\nplayer 20240101000000001 Fuzz\ndifficulty 1\n"
            "claim 5 1\nupdates 600\n" +
            text.substr(1);
    }
    proof::Proof p;
    std::string error;
    bool read = proof::Parse(text, &p, &error);
    if (read == !error.empty()) std::abort();
    if (!read) return 0;
    std::string written = proof::Write(p);
    proof::Proof again;
    if (!proof::Parse(written, &again, &error) || proof::Write(again) != written) std::abort();
    return 0;
}
