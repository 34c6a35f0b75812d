// LoadWAV: decodes a RIFF WAVE file of integer PCM, already opened by the host, into one malloc'd block.
// Sizes read from the file are never trusted beyond what the file really holds. Safe on any thread.
#pragma once

#include <cstdio>

// The samples of the first "data" chunk, interleaved as stored, or null for anything malformed;
// `length` is in sample frames and `format` in bytes per sample. Leaves the file position anywhere.
unsigned char* LoadWAV(std::FILE* file, int* length, int* channels, int* format, int* hertz);
