// The monsters' turn in each update: refill empty slots, then for every monster near the view draw it,
// take the hero's bullets, touch the hero, finish its step and, when its timer runs out, choose the next
// step by direct chase or by descending the hero's distance field.
#include "game/layout.h"
#include "game/mygame.h"
#include "okra/okra.h"
#include "std/math.h"
#include "std/random.h"

using namespace okra;
using namespace layout;
using lumen::random::Rnd;

namespace {

constexpr int kKillReward = 5;
constexpr int kHitFlash = 6;       // updates a monster shows white after a hit
constexpr int kFlashSlots = 1001;  // monster slots 0..1000

// Drawing only: each monster slot's remaining white updates. Nothing in play reads them.
int hitFlash[kFlashSlots];

void HitFlash(int n, float dx, float dy) {
    if (n >= kFlashSlots || hitFlash[n] <= 0) return;
    hitFlash[n] -= 1;
    SetCol(255, 255, 255, 0.8f);
    SetSize(0.14f);
    DrawImg(91, dx, dy, 0);
    ResetDraw();
    SetSize(1);
}

struct Difficulty {
    int far;      // cells beyond the drawn window in which monsters stay awake
    float speed;  // cells per update
};

Difficulty ForGameType(int type) {
    switch (type) {
        case 1:
            return {5, 0.1f * 0.6f};
        case 2:
            return {20, 0.1f * 0.75f};
        case 3:
            return {48, 0.1f * 0.9f};
        default:
            return {12, 0.1f};
    }
}

}  // namespace

void MyGame::Monsters(int gw, int gh) {
    DBG_FRAME("MyGame.Monsters", this, gw, gh);
    ResetDraw();
    SetSize(1);
    const Difficulty level = ForGameType(OKRA_GameType);
    const float spd = level.speed;
    const float camX = plr.At(kCameraX), camY = plr.At(kCameraY);
    for (int n = 0; n <= MaxSpawn; ++n) {
        int i = n * kObjSize;
        if (obj.At(i + kKind) == 0) Spawn(n);
        if (obj.At(i + kKind) <= 0) continue;

        int x = static_cast<int>(obj.At(i + kObjX));
        int y = static_cast<int>(obj.At(i + kObjY));
        obj.At(i + kObjX) = static_cast<float>(x);
        obj.At(i + kObjY) = static_cast<float>(y);
        if (!(camX - (gw + level.far) < x && x < camX + (gw + level.far) && camY - (gh + level.far) < y &&
              y < camY + (gh + level.far))) {
            continue;
        }
        int d = 0;
        if (Rnd(0, 80) < 1) obj.At(i + kAimX) = static_cast<float>(Rand(-5, 5));
        if (Rnd(0, 80) < 1) obj.At(i + kAimY) = static_cast<float>(Rand(-5, 5));
        float dx = (obj.At(i + kObjX) + obj.At(i + kObjStepX) - camX) * kCellPixels + jscrw / 2;
        float dy = (obj.At(i + kObjY) + obj.At(i + kObjStepY) - camY) * kCellPixels + jscrh / 2;
        obj.At(i + kTimer) -= 1;
        if (Rnd(0, 10) < 2) obj.At(i + kFrame) = 1 - obj.At(i + kFrame);
        int s = static_cast<int>(obj.At(i + kFrame) + (obj.At(i + kKind) - 1) * 2);
        DrawImg(kMonsterImage, dx, dy, s);
        HitFlash(n, dx, dy);

        for (int m = 0; m < kBullets; ++m) {
            int b = m * kBulletSize;
            float state = bul.At(b + kShotState);
            if (state == 0 || lumen::math::Abs(dx - bul.At(b + kShotX)) >= 24 ||
                lumen::math::Abs(dy - bul.At(b + kShotY)) >= 24) {
                continue;
            }
            obj.At(i + kHits) -= 1;
            if (n < kFlashSlots) hitFlash[n] = kHitFlash;
            PlaySFX(3, -1, 1, 0);
            if (state == 2) {
                obj.At(i + kHits) -= 4;
                Gimme(2, -3717, -3717, 1);
            }
            Gimme(1, -3717, -3717, 1);
            bul.At(b + kShotState) = 0;
        }

        if (lumen::math::Abs(dx - plr.At(kScreenX)) < 18 && lumen::math::Abs(dy - plr.At(kScreenY)) < 18 &&
            OKRA_EndofGame == 0) {
            obj.At(i + kKind) = 0;
            for (int k = 0; k < 25; ++k) {
                // Drawn one by one: the order of a call's arguments is the compiler's to choose.
                int ink = Rand(1, 3);
                float direction = Rnd(0, 360);
                float speed = Rnd(2, 4);
                ThrowParticle(plr.At(kScreenX), plr.At(kScreenY), 4, ink, direction, speed);
            }
            plr.At(kHealth) -= 1;
            PlaySFX(Rand(5, 8), -1, 1, 0);
        }

        float& stepX = obj.At(i + kObjStepX);
        float& stepY = obj.At(i + kObjStepY);
        if (stepX != 0 && stepY != 0) stepX = stepY = 0;
        AdvanceStep(stepX, obj.At(i + kObjX), spd, true);
        AdvanceStep(stepY, obj.At(i + kObjY), spd, true);

        if (obj.At(i + kTimer) < 1 && stepX == 0 && stepY == 0) {
            GetMatrix(static_cast<int>(obj.At(i + kObjX)), static_cast<int>(obj.At(i + kObjY)), 0);
            obj.At(i + kTimer) = static_cast<float>(Rand(8, 14));
            // The aim point: the monster's cell at the start of its turn, offset by its aim.
            int ax = static_cast<int>(obj.At(i + kAimX) + x);
            int ay = static_cast<int>(obj.At(i + kAimY) + y);
            if (ii < 2) {
                if (d == 0 && plr.At(kHeroX) < ax && cl == 1) stepX -= spd, d = 1;
                if (d == 0 && plr.At(kHeroX) > ax && cr == 1) stepX += spd, d = 1;
                if (d == 0 && plr.At(kHeroY) < ay && cu == 1) stepY -= spd, d = 1;
                if (d == 0 && plr.At(kHeroY) > ay && cd == 1) stepY += spd, d = 1;
            }
            if (d == 0 && iu < ii && iu >= 1 && cu == 1) stepY -= spd, d = 1;
            if (d == 0 && id < ii && id >= 1 && cd == 1) stepY += spd, d = 1;
            if (d == 0 && il < ii && il >= 1 && cl == 1) stepX -= spd, d = 1;
            if (d == 0 && ir < ii && ir >= 1 && cr == 1) stepX += spd, d = 1;
        }

        if (obj.At(i + kHits) < 0 && obj.At(i + kKind) > 0) {
            obj.At(i + kKind) = 0;
            Gimme(kKillReward, dx, dy, 1);
            PlaySFX(4, -1, 1, 0);
        }
    }
}
