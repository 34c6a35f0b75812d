// mkicon DIR: the game's icon, DIR/16.png to DIR/256.png: the crate of the title logo on a square, drawn
// from the same pixel rows as the game's crate sprite and scaled by whole pixels, so it stays sharp at
// every size. The window, the menu entry and the software centre all show these pictures.
#include <cstdio>
#include <string>

#include "tools/canvas.h"
#include "tools/sprites.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkicon DIR\n");
        return 2;
    }
    mkdata::Canvas square(16, 16);
    square.Draw(mkdata::CrateSprite(false), 0, 1);  // 16 x 15: a clear row above, where its sparkle shines
    for (int size : {16, 32, 48, 64, 128, 256}) {
        std::string path = std::string(argv[1]) + "/" + std::to_string(size) + ".png";
        if (!square.Scaled(size / 16).SavePng(path)) {
            std::fprintf(stderr, "mkicon: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
