// The game on the headless host, every global fresh, in a temporary working directory (where the saved
// state goes), with the clock seeds fixed so that levels and runs repeat exactly. Helpers to press keys,
// touch the virtual screen, read the swapped draw list and read and write grid cells.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "game/layout.h"
#include "game/mygame.h"
#include "host/headless.h"
#include "okra/okra.h"

constexpr int kFontSlot = 99;  // the image slot of the game's font

// Failure messages show strings as text.
inline void PrintTo(const String& s, std::ostream* out) { *out << '"' << s.ToCString() << '"'; }

// One record of the draw list, the fields the tests look at.
struct DrawRecord {
    int kind, image, frame;
    float x, y, sizeX, sizeY;
};

class GameTest : public ::testing::Test {
protected:
    // kRendered draws every frame for real (a display is needed); the default only runs the updates.
    explicit GameTest(NxHeadlessGame::Mode mode = NxHeadlessGame::kScripted);
    ~GameTest() override;

    // Opens the window and runs the 61 updates of the loading screen.
    void StartAndLoad();
    void Updates(int n) { host.RunLoops(n); }
    // Holds `key` (a window-system key) for n updates, then releases it for one.
    void Tap(int key, int n = 1);
    // A click at a point of the virtual screen, held for one update.
    void Touch(float vx, float vy);

    std::vector<DrawRecord> DrawList() const;
    // The characters that the font glyphs of `records` spell, in order.
    static std::string Spelled(const std::vector<DrawRecord>& records);

    // Every later clock-seeded draw uses `seed`.
    static void UseSeed(int seed);
    // A whole level with the current seed: the run's preparation and the four generation steps.
    void Generate();
    static float& GridAt(int x, int y, int layer) { return layout::GridAt(x, y, layer); }

    static constexpr int kSeed = 4242;
    NxHeadlessGame host;  // made before the globals are set, so the app module finds it
    MyGame* game = nullptr;
    std::string home, dir;
};
