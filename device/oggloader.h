// LoadOGG: decodes a whole Ogg Vorbis file, already opened by the host, to interleaved signed 16-bit
// samples in one malloc'd block. Safe on any thread.
#pragma once

#include <cstdio>

// The samples, or null when the decoder refuses the file; `format` is always 2 (bytes per sample) and
// `length` is in sample frames. The file is left open.
unsigned char* LoadOGG(std::FILE* file, int* length, int* channels, int* format, int* hertz);
