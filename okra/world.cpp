// okra world arrays and scrolling. The arrays are made once by InitWorld and only ever cleared in the
// ranges the resets name (some deliberately partial); every flush reseeds the random generator.
#include "okra/world.h"

#include <algorithm>

#include "okra/particles.h"
#include "okra/scores.h"
#include "okra/screen.h"
#include "okra/state.h"
#include "std/math.h"
#include "std/random.h"

namespace okra {

using lumen::random::Rnd;

Global<Array<float>> grid, plr, obj, astar;

float scrx, aimx, OKRA_ScrollSpeedX, OKRA_ScrollX;
float scry, aimy, OKRA_ScrollSpeedY, OKRA_ScrollY;

namespace {
constexpr int kGridCleared = 5000000;  // ResetGrid leaves the last 500,000 entries alone
constexpr int kObjCleared = 5100;      // ResetObjs clears the first 510 records only
constexpr int kStars = 251;            // stars 0..250 are made by ResetStars
constexpr int kStarRecord = 10;
constexpr float kScrollSpeed = 8;

void ClearFront(const Array<float>& array, int count) {
    // The counts are constants within each array's fixed length.
    std::fill(array.begin(), array.begin() + count, 0.0f);
}
}  // namespace

void InitWorld() {
    grid = Array<float>(kGridLength);
    plr = Array<float>(kPlrLength);
    obj = Array<float>(kObjLength);
    astar = Array<float>(kStarLength);
    scrx = aimx = OKRA_ScrollX = 0;
    scry = aimy = OKRA_ScrollY = 0;
    OKRA_ScrollSpeedX = OKRA_ScrollSpeedY = kScrollSpeed;
}

void ResetGrid() {
    DBG_FRAME("okra.ResetGrid");
    ClearFront(grid, kGridCleared);
}

void ResetPlrs() {
    DBG_FRAME("okra.ResetPlrs");
    ClearFront(plr, kPlrLength);
}

void ResetObjs() {
    DBG_FRAME("okra.ResetObjs");
    ClearFront(obj, kObjCleared);
}

void ResetStars() {
    DBG_FRAME("okra.ResetStars");
    SeedRnd(kSeedFromClock);
    for (int n = 0; n < kStars; ++n) {
        int i = n * kStarRecord;
        astar.At(i + 0) = static_cast<float>(Rand(0, 15));
        astar.At(i + 1) = Rnd(-128, static_cast<float>(jscrw + 128));
        astar.At(i + 2) = Rnd(-128, static_cast<float>(jscrh + 128));
        astar.At(i + 3) = Rnd(0.25f, 0.9f);
        astar.At(i + 5) = Rnd(0, 360);
        astar.At(i + 6) = Rnd(-2, 2);
    }
}

void FlushGame(int grid, int plrs, int objs) {
    DBG_FRAME("okra.FlushGame", grid, plrs, objs);
    if (grid == 1) ResetGrid();
    if (plrs == 1) ResetPlrs();
    if (objs == 1) ResetObjs();
    ResetParticles();
    ResetStars();
    OKRA_EndofGame = 0;
    OKRA_EndReason = 0;
}

float Dist(float x1, float y1, float x2, float y2) {
    float dx = x1 - x2, dy = y1 - y2;
    return lumen::math::Sqrt(dx * dx + dy * dy);
}

void EaseScroll() {
    OKRA_ScrollX = (scrx - aimx) / OKRA_ScrollSpeedX;
    scrx = scrx - OKRA_ScrollX;
    OKRA_ScrollY = (scry - aimy) / OKRA_ScrollSpeedY;
    scry = scry - OKRA_ScrollY;
}

}  // namespace okra
