// The headless host's scripted half, for programs that never render (the run verifier, and tests, tools
// and fuzz targets that only script): no window system library. There is no window to draw in, so a
// rendered host stops the program with a message when it opens its first window.
#include <cstdio>
#include <cstdlib>

#include "host/headless.h"

void NxHeadlessGame::OpenRenderedWindow(int, int, int) {
    std::fputs("NxHeadlessGame: this program is built without a window system and cannot render\n", stderr);
    std::abort();
}

void NxHeadlessGame::DestroyWindow() {}

void NxHeadlessGame::ResizeWindow(int, int) {}

NxFrame NxHeadlessGame::ReadFrame() { return {}; }
