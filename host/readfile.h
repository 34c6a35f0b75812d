// Opening a file the game reads (its saved state, its data, a player's pad mappings): only a regular
// file is opened, so a FIFO, a device or a folder in its place is refused at once instead of blocking.
#pragma once

#include <cstdio>

// A stream for reading `path`, or none when it cannot be opened or is not a regular file.
std::FILE* NxOpenRegularFile(const char* path);
