// mkshot PNG: the software centres' screenshot of the game, made at build time by the headless host:
// the real game, drawn for real into a hidden window (a display is needed: the build runs it under
// Xvfb), with a fixed seed and scripted keys, so every build shows the same run in the same dungeon.
#include <GLFW/glfw3.h>

#include <cstdio>

#include "game/mygame.h"
#include "host/headless.h"
#include "lumen/lumen.h"
#include "okra/okra.h"


int main(int count, char** values) {
    if (count != 2) {
        std::fprintf(stderr, "usage: mkshot PNG\n");
        return 2;
    }
    dbg_install_signal_handlers();
    gc_init1();
    gc_init2();
    NxHeadlessGame host(NxHeadlessGame::kRendered);
    lumen::InitGlobals();
    okra::InitGlobals();
    okra::ClockSeed = [] { return 545; };
    static Global<Ref<MyGame>> game;
    game = new MyGame;
    host.Start();
    host.RunLoops(240);  // the loading screen and the menu's arrival
    for (int key : {GLFW_KEY_ENTER, GLFW_KEY_RIGHT, GLFW_KEY_Z}) {
        host.PressKey(key);
        host.RunLoops(key == GLFW_KEY_ENTER ? 2 : 90);
        host.ReleaseKey(key);
        host.RunLoops(key == GLFW_KEY_ENTER ? 240 : 1);  // the dungeon is dug, the run starts
    }
    if (!host.Screenshot().SavePng(values[1])) {
        std::fprintf(stderr, "mkshot: cannot write %s\n", values[1]);
        return 1;
    }
    return 0;
}
