// The headless host in programs built without a window system (those linked with the null devices,
// such as the run verifier): the scripted mode only. There is no window to draw in, so a rendered host
// stops the program with a message when it opens its first window.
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
