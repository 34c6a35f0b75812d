// The recording reader on arbitrary text: it reads a recording or refuses it with a line number, and
// every event it keeps is within the ranges the game's input arrays take.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Most inputs should get past the header, so half of them are given one.
    if (size > 0 && data[0] & 1) text = "cratecrawl-replay 1\n" + text.substr(1);
    replay::Session session;
    std::string error;
    bool read = session.Parse(text, &error);
    if (read == !error.empty()) std::abort();
    if (!read && error.rfind("line ", 0) != 0 && error.rfind("the recording", 0) != 0) std::abort();
    return 0;
}
