// The hero's part of an update: the drawn window of cells with the crates he opens, his step and the
// camera target it pushes, his controls, and his shots. Cells are 32 pixels; everything is drawn into
// okra's draw list and replayed by the next render.
#include "game/layout.h"
#include "game/mygame.h"
#include "okra/okra.h"
#include "std/math.h"

using namespace okra;
using namespace layout;

namespace {

constexpr int kCrateFrame = 24, kOpenedFrame = 25, kContentBase = 25;
constexpr int kBorder = 128;  // pixels from a screen edge that push the camera
constexpr float kHeroSpeed = 0.1f;
constexpr float kShotSpeed = 22;
constexpr int kCrateLife = 60;                     // updates an opened crate shows its content
constexpr int kCratePoints = 50, kItemPoints = 5;  // what OpenCrate gives: a plain crate, health or power

// The points an opened crate gave, rising and fading above it for its whole life (crate counts -1 down).
void CratePoints(float dx, float dy, float crate, int kind) {
    float age = -crate / kCrateLife;
    SetSize(0.45f);
    SetCol(255, 240, 120, 1 - age);
    Centred(dx, dy - 20 - 40 * age, String("+") + String(kind < 4 ? kCratePoints : kItemPoints));
    ResetDraw();
    SetSize(kCellPixels / 16);
}

}  // namespace

// Advances a step in progress on one axis: at a whole cell the offset returns to 0 and the cell moves.
// Monsters land on floor(coordinate -/+ 1), the hero on coordinate -/+ 1.
void MyGame::AdvanceStep(float& offset, float& coord, float speed, bool floorCoord) {
    if (offset < 0) {
        offset -= speed;
        if (offset <= -1) {
            offset = 0;
            coord = floorCoord ? lumen::math::Floor(coord - 1) : coord - 1;
        }
    } else if (offset > 0) {
        offset += speed;
        if (offset >= 1) {
            offset = 0;
            coord = floorCoord ? lumen::math::Floor(coord + 1) : coord + 1;
        }
    }
}

// Floors, crates (opened by the hero's screen point of the previous update), walls; then the per-update
// layers of every drawn cell are cleared.
void MyGame::DrawCells(int gw, int gh) {
    DBG_FRAME("MyGame.DrawCells", this, gw, gh);
    ResetDraw();
    SetSize(kCellPixels / 16);
    const float camX = plr.At(kCameraX), camY = plr.At(kCameraY);
    for (int x = static_cast<int>(camX - gw); x <= camX + gw; ++x) {
        if (x < 0 || x >= kWorld) continue;
        for (int y = static_cast<int>(camY - gh); y <= camY + gh; ++y) {
            if (y < 0 || y >= kWorld) continue;
            int dx = static_cast<int>((x - camX) * kCellPixels + jscrw / 2);
            int dy = static_cast<int>((y - camY) * kCellPixels + jscrh / 2);
            float floor = GridAt(x, y, kFloor);
            if (floor > 0) {
                DrawImg(kTiles, dx, dy,
                        static_cast<int>(plr.At(kFloorSet) * 6 + lumen::math::FMod(floor, 6)));
            }
            float& crate = GridAt(x, y, kCrate);
            if (crate > 0) {
                DrawImg(kTiles, dx, dy, kCrateFrame);
                if (lumen::math::Abs(plr.At(kScreenX) - dx) < 24 &&
                    lumen::math::Abs(plr.At(kScreenY) - (dy + 16)) < 32) {
                    OpenCrate(x, y);
                }
            }
            if (crate < 0) {
                crate -= 1;
                if (crate < -kCrateLife) {
                    crate = 0;
                    GridAt(x, y, kContent) = 0;
                    SpawnCrate();
                } else {
                    DrawImg(kTiles, dx, dy, kOpenedFrame);
                    DrawImg(kTiles, dx, dy + crate * 0.5f, static_cast<int>(GridAt(x, y, kContent)));
                    CratePoints(dx, dy, crate, static_cast<int>(GridAt(x, y, kContent)) - kContentBase);
                }
            }
            if (GridAt(x, y, kWall) == 1) DrawImg(kTiles, dx, dy, static_cast<int>(plr.At(kWallFrame)));
            GridAt(x, y, kMonster) = 0;
            GridAt(x, y, kPath) = 0;
        }
    }
}

void MyGame::OpenCrate(int x, int y) {
    DBG_FRAME("MyGame.OpenCrate", this, x, y);
    int kind = static_cast<int>(GridAt(x, y, kCrate));
    Gimme(5, -3717, -3717, 1);
    if (kind < 4) Gimme(45, -3717, -3717, 1);
    if (kind == 4) plr.At(kHealth) += 2;
    if (kind == 5) plr.At(kPower) += 50;
    PlaySFX(1, -1, 1, 0);
    PlaySFX(kind + 10, 1, 1, 0);
    GridAt(x, y, kContent) = static_cast<float>(kind + kContentBase);
    GridAt(x, y, kCrate) = -1;
}

// The camera target jumps when the hero nears an edge moving toward it; the hero is drawn and his step
// advances while the run lasts.
void MyGame::MoveHero(int gw, int gh) {
    DBG_FRAME("MyGame.MoveHero", this, gw, gh);
    float hx = (plr.At(kHeroX) + plr.At(kStepX) - plr.At(kCameraX)) * kCellPixels + jscrw / 2;
    float hy = (plr.At(kHeroY) + plr.At(kStepY) - plr.At(kCameraY)) * kCellPixels + jscrh / 2;
    if (hx < kBorder && plr.At(kStepX) < 0) plr.At(kTargetX) = static_cast<int>(plr.At(kCameraX) - (gw - 2));
    if (hy < kBorder && plr.At(kStepY) < 0) plr.At(kTargetY) = static_cast<int>(plr.At(kCameraY) - (gh - 2));
    if (hx > jscrw - kBorder && plr.At(kStepX) > 0)
        plr.At(kTargetX) = static_cast<int>(plr.At(kCameraX) + (gw - 2));
    if (hy > jscrh - kBorder && plr.At(kStepY) > 0)
        plr.At(kTargetY) = static_cast<int>(plr.At(kCameraY) + (gh - 2));

    ResetDraw();
    SetSize(kCellPixels / 16);
    float facing = plr.At(kFacing);
    int frame = facing == 0 ? 12 : static_cast<int>((facing - 1) * 6);
    frame += static_cast<int>(plr.At(kWalkFrame));
    if (OKRA_EndofGame == 0) {
        DrawImg(kGfx, hx, hy, frame);
        plr.At(kScreenX) = hx;
        plr.At(kScreenY) = hy;
        AdvanceStep(plr.At(kStepX), plr.At(kHeroX), kHeroSpeed, false);
        AdvanceStep(plr.At(kStepY), plr.At(kHeroY), kHeroSpeed, false);
    } else {
        plr.At(kStepX) = 0.5f;  // frozen: a step starts only from rest
    }
}

// Walk animation, steps by the control axes (a held perpendicular direction wins), and the two fire
// buttons: button 2 alone locks the facing, both together cancel a young step.
void MyGame::HeroInput() {
    DBG_FRAME("MyGame.HeroInput", this);
    plr.At(kLockedFacing) = plr.At(kFacing);
    plr.At(kWalkTimer) -= 1;
    if (plr.At(kWalkTimer) < 0) {
        plr.At(kWalkFrame) += 1;
        plr.At(kWalkTimer) = 8;
    }
    if (plr.At(kWalkFrame) > 2) plr.At(kWalkFrame) = 1;
    float ax = ControlX(-1, 0), ay = ControlY(-1, 0);
    if (lumen::math::Abs(ax) < 0.25f && lumen::math::Abs(ay) < 0.25f) plr.At(kWalkFrame) = 0;

    if (plr.At(kStepX) == 0 && plr.At(kStepY) == 0) {
        bool started = false;
        auto horizontal = [&] {
            if (!started && ax < -0.3f && cl == 1)
                plr.At(kStepX) = -0.2f, plr.At(kFacing) = 4, started = true;
            if (!started && ax > 0.3f && cr == 1) plr.At(kStepX) = 0.2f, plr.At(kFacing) = 2, started = true;
        };
        auto vertical = [&] {
            if (!started && ay < -0.3f && cu == 1)
                plr.At(kStepY) = -0.2f, plr.At(kFacing) = 1, started = true;
            if (!started && ay > 0.3f && cd == 1) plr.At(kStepY) = 0.2f, plr.At(kFacing) = 3, started = true;
        };
        float facing = plr.At(kFacing);
        if (facing == 2 || facing == 4) {
            vertical();
            horizontal();
        } else {
            horizontal();
            vertical();
        }
    }

    bool fire1 = PlayKey(10, -2) != 0, fire2 = PlayKey(11, -2) != 0;
    if (fire2 && !fire1) plr.At(kFacing) = plr.At(kLockedFacing);
    if (fire1 && fire2 && lumen::math::Abs(plr.At(kStepX)) < 0.4f &&
        lumen::math::Abs(plr.At(kStepY)) < 0.4f) {
        plr.At(kStepX) = plr.At(kStepY) = 0;
    }
}

// Shots fly 22 pixels an update in the facing of their firing, stop at walls and leave beyond a screen's
// distance; the highest free record takes the next shot, one every 5 updates while a button is held.
void MyGame::Bullets() {
    DBG_FRAME("MyGame.Bullets", this);
    ResetDraw();
    SetSize(2);
    int f = -1;
    for (int n = 0; n < kBullets; ++n) {
        int i = n * kBulletSize;
        float state = bul.At(i + kShotState);
        if (state == 0) {
            f = i;
            continue;
        }
        float& x = bul.At(i + kShotX);
        float& y = bul.At(i + kShotY);
        x += bul.At(i + kShotVX);
        y += bul.At(i + kShotVY);
        if (x < plr.At(kScreenX) - jscrw || y < plr.At(kScreenY) - jscrh || x > plr.At(kScreenX) + jscrw ||
            y > plr.At(kScreenY) + jscrh) {
            bul.At(i + kShotState) = 0;
        }
        switch (static_cast<int>(bul.At(i + kShotDir))) {
            case 3:
                SetRot(180);
                break;
            case 1:
                SetRot(0);
                break;
            case 4:
                SetRot(90);
                break;
            case 2:
                SetRot(-90);
                break;
            default:
                break;
        }
        DrawImg(kGfx, x, y, static_cast<int>(state) + 2);
        int cx = static_cast<int>(plr.At(kCameraX) + (x - jscrw / 2) / kCellPixels);
        int cy = static_cast<int>(plr.At(kCameraY) + (y - jscrh / 2) / kCellPixels);
        if (cx >= 1 && cx <= kLast && cy >= 1 && cy <= kLast && GridAt(cx, cy, kWall) > 0)
            bul.At(i + kShotState) = 0;
    }

    bool fire1 = PlayKey(10, -2) != 0, fire2 = PlayKey(11, -2) != 0;
    if (plr.At(kCooldown) > -2) plr.At(kCooldown) -= 1;
    if (!fire1 && !fire2) plr.At(kCooldown) = -1;
    if ((fire1 || fire2) && f >= 0 && plr.At(kCooldown) < 0 && OKRA_EndofGame == 0) {
        plr.At(kPower) -= 1;
        bul.At(f + kShotState) = plr.At(kPower) > 0 ? 2 : 1;
        bul.At(f + kShotX) = plr.At(kScreenX);
        bul.At(f + kShotY) = plr.At(kScreenY);
        float a = (plr.At(kFacing) - 1) * 90;
        bul.At(f + kShotVX) = lumen::math::Sin(a) * kShotSpeed;
        bul.At(f + kShotVY) = -lumen::math::Cos(a) * kShotSpeed;
        bul.At(f + kShotDir) = plr.At(kFacing);
        plr.At(kCooldown) = 4;
    }
}
