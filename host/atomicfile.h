// Replacing a whole file safely: the new bytes go to a temporary file beside the old one, are flushed to
// the disk and renamed over it, so a crash or a full disk midway always leaves the old file or the new.
#pragma once

#include <cstddef>

// 0 when `path` now holds the bytes; -1 when no temporary file could be made or renamed; -2 when a
// write or the flush failed. On failure the old file is untouched and no temporary file is left.
int NxReplaceFile(const char* path, const void* bytes, std::size_t size);
