// The saved state: one text in "./.vesperstate", UTF-8 without any header. A new state is written to a
// temporary file beside the old one, flushed to the disk and renamed over it, so a crash or a full disk
// in the middle of a save never costs the player the settings and scores saved before.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/nxgame.h"
#include "host/readfile.h"

namespace {

constexpr const char* kStatePath = "./.vesperstate";
// Far beyond any real state (a few kilobytes); a larger file is not the game's and is left alone.
constexpr off_t kMaxStateBytes = 16 << 20;

}  // namespace

int NxGame::SaveState(const String& state) {
    char temporary[] = "./.vesperstate.XXXXXX";
    int fd = mkstemp(temporary);
    if (fd < 0) return -1;
    mode_t mask = umask(0);  // give the file the permissions a plain create would have
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(temporary);
        return -1;
    }
    std::vector<unsigned char> bytes;
    state.Save(bytes);
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    written = std::fflush(f) == 0 && written && fsync(fileno(f)) == 0;
    written = std::fclose(f) == 0 && written;
    if (!written) {
        unlink(temporary);
        return -2;
    }
    if (std::rename(temporary, kStatePath) != 0) {
        unlink(temporary);
        return -1;
    }
    return 0;
}

String NxGame::LoadState() {
    std::FILE* f = NxOpenRegularFile(kStatePath);
    if (!f) return String();
    struct stat info {};
    if (fstat(fileno(f), &info) != 0 || info.st_size > kMaxStateBytes) {
        std::fclose(f);
        return String();
    }
    String state = String::Load(f);
    std::fclose(f);
    return state;
}
