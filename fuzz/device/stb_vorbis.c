// The Ogg Vorbis decoder compiled into the fuzz target itself, with the fuzzer's instrumentation, so
// that the fuzzer sees its branches and the sanitizers its memory; it takes the place of libstb's copy.
#include <stb/stb_vorbis.h>
