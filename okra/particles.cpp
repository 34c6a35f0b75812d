// okra particles: throws write the record after the one the cursor points at, oldest first, without
// searching; DoParticles moves, fades and draws every live record once per update, from Buffer.
// The random draws of each type happen in a fixed order, so a seeded run repeats exactly.
#include "okra/particles.h"

#include <algorithm>

#include "lumen/app.h"
#include "okra/screen.h"
#include "okra/state.h"
#include "okra/text.h"
#include "okra/world.h"
#include "std/math.h"
#include "std/random.h"

namespace okra {

using lumen::math::Cos;
using lumen::math::Sin;
using lumen::random::Rnd;

Global<Array<float>> part;
int OKRA_Partto;

namespace {
// Record fields.
constexpr int kType = 0, kX = 1, kY = 2, kVX = 3, kVY = 4, kRot = 5, kSpin = 6, kLife = 7, kExtra = 8,
              kInk = 9;
constexpr int kScanned = 251;   // records 0..250 are moved; 250 is never thrown into
constexpr int kCleared = 2501;  // ResetParticles clears records 0..249 and the type of record 250
constexpr int kScoreType = 10;
constexpr int kScoreInk = 3;
constexpr float kNoPosition = -3717;  // Gimme without a floating score
constexpr int kImgFull = 70, kImgShape = 71, kImgSmoke = 72;
constexpr float kMargin = 128;  // a particle this far off screen is freed
constexpr int kPlayers = 7;

int NextRecord() {
    OKRA_Partto = (OKRA_Partto + 1) % kPartRing;
    return OKRA_Partto * kPartRecord;
}

struct Look {
    int image;
    float size;
    float fade;
};

// Applies the motion rule of a record's type (after its move) and returns how it is drawn.
Look Move(int r, int type) {
    int i = r * kPartRecord;
    float life = part.At(i + kLife);
    switch (type) {
        case 1:
        case 11: {
            part.At(i + kVY) -= type == 1 ? Rnd(0.025f, 0.1f) : Rnd(0.0125f, 0.05f);
            part.At(i + kVX) *= Rnd(0.95f, 0.98f);
            float t = static_cast<float>(lumen::app::Millisecs() / 24 + r * 35);
            part.At(i + kX) += 0.3f * Sin(t);
            return {kImgSmoke, 5 - 4 * life, type == 1 ? 0.02f : 0.01f};
        }
        case 2:
            part.At(i + kVY) += Rnd(0.1f, 0.25f);
            part.At(i + kVX) *= Rnd(0.95f, 0.98f);
            return {kImgFull, 0.4f, 0.02f};
        case 3:
            part.At(i + kVY) += Rnd(0.15f, 0.3f);
            if (part.At(i + kY) > part.At(i + kExtra)) part.At(i + kVY) = -Rnd(2.5f, 4);
            part.At(i + kVX) *= Rnd(0.985f, 0.999f);
            return {kImgFull, 0.4f, 0.02f};
        case 4:
            return {kImgShape, 0.4f, 0.015f};
        case 5:
            part.At(i + kVX) *= Rnd(0.92f, 0.96f);
            part.At(i + kVY) *= Rnd(0.92f, 0.96f);
            return {kImgShape, 0.5f, 0.015f};
        case kScoreType:
            part.At(i + kVY) -= 0.02f;
            if (part.At(i + kVY) < -0.35f) part.At(i + kVY) = -0.35f;
            return {0, 0.4f, 0.02f};
        default:
            return {kImgFull, 1, 0.02f};
    }
}

void Free(int i) {
    part.At(i + kLife) = 0;
    part.At(i + kType) = 0;
}
}  // namespace

void InitParticles() {
    part = Array<float>(kPartLength);
    OKRA_Partto = 0;
}

int ThrowParticle(float fx, float fy, int ftype, int fink, float frot, float fspd) {
    int i = NextRecord();
    part.At(i + kType) = static_cast<float>(ftype);
    part.At(i + kX) = fx;
    part.At(i + kY) = fy;
    part.At(i + kVX) = Sin(frot) * fspd;
    part.At(i + kVY) = -Cos(frot) * fspd;
    part.At(i + kRot) = Rnd(0, 360);
    part.At(i + kSpin) = Rnd(-3, 3);
    part.At(i + kLife) = 1;
    part.At(i + kExtra) = static_cast<float>(Rand(0, 15));
    if (ftype == 3) part.At(i + kExtra) = fy + Rnd(-16, 16);  // the floor it bounces on
    part.At(i + kInk) = static_cast<float>(fink);
    return 0;
}

int Gimme(int fscore, float fx, float fy, int fplayer) {
    DBG_FRAME("okra.Gimme", fscore, fx, fy, fplayer);
    if (fx != kNoPosition) {
        int i = NextRecord();
        const float record[kPartRecord] = {kScoreType, fx, fy, 0, 0, 0, 0, 1, static_cast<float>(fscore),
                                           kScoreInk};
        for (int f = 0; f < kPartRecord; ++f) part.At(i + f) = record[f];
    }
    if (fplayer >= 1 && fplayer <= kPlayers) {
        plr.At(100 * fplayer - 50) += static_cast<float>(fscore);
        plr.At(100 * fplayer - 48) += 1;
    }
    return 0;
}

int DoParticles() {
    DBG_FRAME("okra.DoParticles");
    ResetDraw();
    for (int r = 0; r < kScanned; ++r) {
        int i = r * kPartRecord;
        int type = static_cast<int>(part.At(i + kType));
        if (part.At(i + kType) <= 0) continue;
        part.At(i + kX) += part.At(i + kVX);
        part.At(i + kY) += part.At(i + kVY);
        part.At(i + kRot) = lumen::math::FMod(part.At(i + kRot) + part.At(i + kSpin), 360);
        float dx = part.At(i + kX) - scrx, dy = part.At(i + kY) - scry;
        int frame = r % 16;
        Look look = Move(r, type);
        Ink(static_cast<int>(part.At(i + kInk)), 1);
        SetSize(look.size);
        SetRot(part.At(i + kRot));
        Alpha(part.At(i + kLife));
        if (type != kScoreType) {
            DrawImg(look.image, dx, dy, frame);
        } else {
            Text(dx, dy, String(static_cast<int>(part.At(i + kExtra))), 1, 1, 0, 0);
        }
        part.At(i + kLife) -= look.fade;
        if (part.At(i + kLife) <= 0) Free(i);
        if (dx < -kMargin || dy < -kMargin || dx > static_cast<float>(jscrw) + kMargin ||
            dy > static_cast<float>(jscrh) + kMargin) {
            Free(i);
        }
    }
    ResetDraw();
    return 0;
}

void ResetParticles() {
    DBG_FRAME("okra.ResetParticles");
    std::fill(part.begin(), part.begin() + kCleared, 0.0f);
}

}  // namespace okra
