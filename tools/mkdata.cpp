// mkdata: writes the game's complete data folder (pictures, fonts, sounds, the tune and a contact sheet).
// Usage: mkdata OUTPUT_DIR [FONT_DIR]. Exits 0 when every file was written, 1 otherwise.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tools/generators.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mkdata OUTPUT_DIR [FONT_DIR]\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    std::string fontDir = argc == 3 ? argv[2] : CC_FONT_DIR;
    mkdata::FontFiles fonts{fontDir + "/DejaVuSansCondensed-Bold.ttf", fontDir + "/DejaVuSansMono-Bold.ttf"};
    mkdata::DataWriter out(argv[1]);

    // Sound and music take about as long as all the pictures, so they run beside them.
    std::thread sound([&] {
        mkdata::MakeEffects(out);
        mkdata::MakeTune(out);
    });
    mkdata::MakeFonts(out, fonts);
    mkdata::MakeSprites(out);
    mkdata::MakeInterface(out);
    mkdata::MakeArtwork(out, fonts);
    sound.join();
    mkdata::MakeContactSheet(out, fonts);

    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const std::string& failure : out.Failures()) std::fprintf(stderr, "mkdata: %s\n", failure.c_str());
    std::printf("mkdata: %d files in %s (%.1f s)\n", out.FilesWritten(), argv[1], seconds);
    return out.Ok() ? 0 : 1;
}
