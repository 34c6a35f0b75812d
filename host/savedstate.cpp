// The saved state: one text in "./.vesperstate", UTF-8 without any header. A new state is written to a
// temporary file beside the old one, flushed to the disk and renamed over it, so a crash or a full disk
// in the middle of a save never costs the player the settings and scores saved before.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/atomicfile.h"
#include "host/nxgame.h"
#include "host/readfile.h"

namespace {

constexpr const char* kStatePath = "./.vesperstate";
// Far beyond any real state (a few kilobytes); a larger file is not the game's and is left alone.
constexpr off_t kMaxStateBytes = 16 << 20;

}  // namespace

int NxGame::SaveState(const String& state) {
    std::vector<unsigned char> bytes;
    state.Save(bytes);
    return NxReplaceFile(kStatePath, bytes.data(), bytes.size());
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
