// The temporary file is made with mkstemp in the target's folder (a rename never crosses file systems)
// and given the permissions a plain create would have had.
#include "host/atomicfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int NxReplaceFile(const char* path, const void* bytes, std::size_t size) {
    std::string temporary = std::string(path) + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return -1;
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(temporary.c_str());
        return -1;
    }
    bool written = size == 0 || std::fwrite(bytes, 1, size, f) == size;
    written = std::fflush(f) == 0 && written && fsync(fileno(f)) == 0;
    written = std::fclose(f) == 0 && written;
    if (!written) {
        unlink(temporary.c_str());
        return -2;
    }
    if (std::rename(temporary.c_str(), path) != 0) {
        unlink(temporary.c_str());
        return -1;
    }
    return 0;
}
