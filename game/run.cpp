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
constexpr int kHurtFlash = 24;                    // updates the red edge shows after a lost health point
constexpr float kHurtEdge = 28;                   // its width in virtual pixels

constexpr int kHintUpdates = 360, kHintFade = 60;  // a new player's first run shows the controls this long

// Drawing only: the updates since the level was complete, for a new player's hint.
int hintAge = 0;

void FirstRunHint(int maker) {
    hintAge = maker < 5 ? 0 : hintAge + 1;
    if (OKRA_Set.At(kSetGamesFinished) != 0 || hintAge > kHintUpdates) return;
    float fade =
        hintAge > kHintUpdates - kHintFade ? static_cast<float>(kHintUpdates - hintAge) / kHintFade : 1;
    MyGame::ControlsLine(static_cast<float>(jscrh - 40), 0.9f * fade);
}

// Drawing only: the health last seen and the flash's remaining updates. Nothing in play reads them.
float seenHealth = 0;
int hurtFlash = 0;

// A red frame around the view that fades, when the hero has just lost health.
void HurtEdge(float health) {
    if (health < seenHealth) hurtFlash = kHurtFlash;
    seenHealth = health;
    if (hurtFlash <= 0) return;
    hurtFlash -= 1;
    ResetDraw();
    SetCol(255, 30, 30, 0.6f * static_cast<float>(hurtFlash) / kHurtFlash);
    float w = static_cast<float>(jscrw), h = static_cast<float>(jscrh);
    Rect(0, 0, w, kHurtEdge);
    Rect(0, h - kHurtEdge, w, kHurtEdge);
    Rect(0, kHurtEdge, kHurtEdge, h - 2 * kHurtEdge);
    Rect(w - kHurtEdge, kHurtEdge, kHurtEdge, h - 2 * kHurtEdge);
    ResetDraw();
}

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
    HurtEdge(plr.At(kHealth));
    if (OKRA_ScreenshotMode == 0) {
        int base = jscrh / 2 + 100;
        StatusBar(16, base, static_cast<int>(plr.At(kHealth) * 20), 255, 100, 100, kHealthIcon);
        StatusBar(jscrw - 16, base, static_cast<int>(plr.At(kPower) * 2), 100, 180, 255, kPowerIcon);
    }
    ShowScores(0, 1, 0, 0, 0, 0);
    FirstRunHint(Maker);
    return 0;
}
