// Reading a whole file the game is given (a recording, a run proof, a queued proof) with a bound on its
// size: only a regular file, opened once (host/readfile.h), so a FIFO or a device cannot hold the reader
// and nothing can be swapped in between a check and the read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Reads `from` to its end, but no further than one byte past `limit`, so that a longer input shows as
// such. False when reading fails.
bool ReadUpTo(std::FILE* from, std::size_t limit, std::string* text);
// Reads the regular file `path` of at most `limit` bytes. False with the reason otherwise, naming the file
// as `what` ("proof", "recording").
bool ReadBounded(const std::string& path, std::size_t limit, const char* what, std::string* text,
                 std::string* error);
