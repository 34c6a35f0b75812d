// One update of the running game: the generation step in progress, the camera, the drawn window of cells,
// the hero (hero.cpp), the monsters (monsters.cpp), then the limits, death and the status bars.
// Everything is drawn into okra's draw list and replayed by the next render.
#include "game/layout.h"
#include "game/mygame.h"
#include "okra/okra.h"
#include "std/math.h"

using namespace okra;
using namespace layout;

namespace {

constexpr int kHealthIcon = 29, kPowerIcon = 30;  // frames of the tiles image

// Moves `value` one unit toward `target`, landing on it when closer than one unit.
void Approach(float& value, float target, float speed) {
    if (lumen::math::Abs(target - value) < 1) {
        value = target;
    } else {
        value += target > value ? speed : -speed;
    }
}

void StatusBar(int x, int y, int h, float r, float g, float b, int icon) {
    SetCol(255, 255, 255, 1);
    Rect(x - 6, y - 204, 12, 204, 0, 0);
    SetCol(0, 0, 0);
    Rect(x - 4, y - 202, 8, 200, 0, 0);
    if (h >= 1) {
        SetCol(r, g, b);
        Rect(x - 4, y - (h + 2), 8, h, 0, 0);
    }
    SetSize(2);
    SetCol(255, 255, 255);
    DrawImg(kTiles, x, y + 16, icon);
    SetSize(1);
}

}  // namespace

int MyGame::Game() {
    DBG_FRAME("MyGame.Game", this);
    SetCLSCol(0, 0, 0, 1);

    if (Maker == 4) GetLevE();
    if (Maker == 3) GetLevD();
    if (Maker == 2) GetLevC();
    if (Maker == 1) GetLevB();

    // The window of cells drawn around the camera, in half sizes.
    const int gw = static_cast<int>((jscrw / kCellPixels + 4) * 0.5f);
    const int gh = static_cast<int>((jscrh / kCellPixels + 4) * 0.5f);

    Approach(plr.At(kCameraX), plr.At(kTargetX), 1);
    Approach(plr.At(kCameraY), plr.At(kTargetY), 1);

    DrawCells(gw, gh);

    for (int n = 0; n <= MaxSpawn; ++n) {
        int i = n * kObjSize;
        int cx = static_cast<int>(obj.At(i + kObjX) + obj.At(i + kObjStepX));
        int cy = static_cast<int>(obj.At(i + kObjY) + obj.At(i + kObjStepY));
        GridAt(cx, cy, kMonster) = 1;
    }

    MoveHero(gw, gh);

    FindPath(static_cast<int>(plr.At(kHeroX)), static_cast<int>(plr.At(kHeroY)));
    GetMatrix(static_cast<int>(plr.At(kHeroX)), static_cast<int>(plr.At(kHeroY)), 1);

    HeroInput();
    Bullets();
    Monsters(gw, gh);

    if (plr.At(kHealth) > 10) plr.At(kHealth) = 10;
    if (plr.At(kPower) < 0) plr.At(kPower) = 0;
    if (plr.At(kPower) > 100) plr.At(kPower) = 100;
    if (plr.At(kHealth) < 0 && OKRA_EndofGame == 0) {
        EndGame(0);
        PlaySFX(16, 1, 1, 0);
        StopTune();
    }
    if (OKRA_ScreenshotMode == 0) {
        int base = jscrh / 2 + 100;
        StatusBar(16, base, static_cast<int>(plr.At(kHealth) * 20), 255, 100, 100, kHealthIcon);
        StatusBar(jscrw - 16, base, static_cast<int>(plr.At(kPower) * 2), 100, 180, 255, kPowerIcon);
    }
    ShowScores(0, 1, 0, 0, 0, 0);
    return 0;
}
