// The hero's short-range distance field (grid layer 7), randomly thinned so that monsters following it
// wander a little, and GetMatrix: which neighbours of a cell may be entered and their field values.
#include "game/layout.h"
#include "game/mygame.h"
#include "okra/okra.h"
#include "std/random.h"

using namespace okra;
using namespace layout;

namespace {

constexpr int kRings = 12;

}  // namespace

int MyGame::FindPath(int fx, int fy) {
    DBG_FRAME("MyGame.FindPath", this, fx, fy);
    GridAt(fx, fy, kPath) = 1;
    for (int fn = 2; fn <= kRings; ++fn) {
        int fl = fx - fn, fr = fx + fn, fu = fy - fn, fd = fy + fn;
        if (fl <= 0) fl = 1;
        if (fr > kLast) fr = kLast;
        if (fu <= 0) fu = 1;
        if (fd > kLast) fd = kLast;
        float previous = static_cast<float>(fn - 1);
        for (int px = fl; px <= fr; ++px) {
            for (int py = fu; py <= fd; ++py) {
                if (GridAt(px, py, kPath) != 0 || GridAt(px, py, kRegion) <= 0 || GridAt(px, py, kWall) != 0) continue;
                if (lumen::random::Rnd(0, 8) >= 7) continue;
                if (GridAt(px - 1, py, kPath) == previous || GridAt(px + 1, py, kPath) == previous ||
                    GridAt(px, py - 1, kPath) == previous || GridAt(px, py + 1, kPath) == previous) {
                    GridAt(px, py, kPath) = static_cast<float>(fn);
                }
            }
        }
    }
    return 0;
}

int MyGame::GetMatrix(int fx, int fy, int p) {
    DBG_FRAME("MyGame.GetMatrix", this, fx, fy, p);
    cu = cd = cl = cr = 1;
    if (fx < 1) cl = 0;
    if (fx >= kWorld - 1) cr = 0;
    if (fy < 1) cu = 0;
    if (fy >= kWorld - 1) cd = 0;
    if (fx < 2 || fx >= kLast || fy < 2 || fy >= kLast) return 0;
    ii = static_cast<int>(GridAt(fx, fy, kPath));
    il = static_cast<int>(GridAt(fx - 1, fy, kPath));
    ir = static_cast<int>(GridAt(fx + 1, fy, kPath));
    iu = static_cast<int>(GridAt(fx, fy - 1, kPath));
    id = static_cast<int>(GridAt(fx, fy + 1, kPath));
    // Closed: outside every room and door, then (for monsters) another monster, then a wall.
    auto open = [p](int x, int y) {
        if (GridAt(x, y, kRegion) == 0) return 0;
        if (p == 0 && GridAt(x, y, kMonster) > 0) return 0;
        if (GridAt(x, y, kWall) > 0) return 0;
        return 1;
    };
    if (!open(fx - 1, fy)) cl = 0;
    if (!open(fx + 1, fy)) cr = 0;
    if (!open(fx, fy - 1)) cu = 0;
    if (!open(fx, fy + 1)) cd = 0;
    return 0;
}
