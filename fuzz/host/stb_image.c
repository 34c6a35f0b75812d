// The image decoder compiled into the fuzz target itself, with the fuzzer's instrumentation, so that the
// fuzzer sees its branches and the sanitizers its memory; it takes the place of libstb's copy.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
