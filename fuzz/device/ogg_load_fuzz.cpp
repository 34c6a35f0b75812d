// Ogg Vorbis files of any content: decoded or refused, never a crash.
#include "device/oggloader.h"
#include "fuzz/device/audio_load.h"

// Two habits of the decoder on broken headers that are not faults: it asks malloc for absurd sizes and
// takes the refusal as an error (so malloc refuses here as the C library would, rather than abort), and
// it keeps some tables when a broken setup header stops it half way (leaks of the library's that would
// end every run; the loader's own blocks are freed on every path, as the unit tests check).
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzSoundLoader(LoadOGG, data, size);
}
