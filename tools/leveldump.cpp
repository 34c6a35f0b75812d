// leveldump SEED DIR: generates one level with a fixed seed and writes the whole grid as raw
// little-endian float32 (5,500,000 values) after the level is cleared and after each of the four
// generation steps, as DIR/0.f32 .. DIR/4.f32 (DIR is made if missing), for inspection outside the game.
// The steps run back to back here; the game runs one per update and draws from the same generator in
// between, so the level a game builds from the same clock seed is a different one.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "game/mygame.h"
#include "host/headless.h"
#include "lumen/lumen.h"
#include "okra/okra.h"

namespace {

int seed = 0;

bool Dump(const std::string& dir, int step) {
    std::string path = dir + "/" + std::to_string(step) + ".f32";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "leveldump: cannot write %s\n", path.c_str());
        return false;
    }
    // The float arrays are laid out in the host's order, little-endian on every machine we build for.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    bool ok = std::fwrite(okra::grid.begin(), sizeof(float), okra::grid.Length(), f) ==
              static_cast<size_t>(okra::grid.Length());
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "leveldump: writing %s failed\n", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    if (argc != 3 || (seed = static_cast<int>(std::strtol(argv[1], &end, 10)), *end != '\0')) {
        std::fprintf(stderr, "usage: leveldump SEED DIR\n");
        return 2;
    }
    std::string dir = argv[2];
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    if (made) {
        std::fprintf(stderr, "leveldump: cannot make %s: %s\n", dir.c_str(), made.message().c_str());
        return 1;
    }
    dbg_install_signal_handlers();
    gc_init1();
    gc_init2();
    NxHeadlessGame host;
    lumen::InitGlobals();
    okra::InitGlobals();
    okra::ClockSeed = [] { return seed; };
    okra::OKRA_GameType = 2;
    static Global<Ref<MyGame>> game;
    game = new MyGame;
    game->GetLev();
    if (!Dump(dir, 0)) return 1;
    game->GetLevB();
    if (!Dump(dir, 1)) return 1;
    game->GetLevC();
    if (!Dump(dir, 2)) return 1;
    game->GetLevD();
    if (!Dump(dir, 3)) return 1;
    game->GetLevE();
    return Dump(dir, 4) ? 0 : 1;
}
