// Pause handling during play and the pause screen: quit, resume and options buttons that slide in from
// the left, and a paddle-and-ball toy whose state lives in `paused` and restarts with every pause.
#include "okra/pause.h"

#include "lumen/app.h"
#include "okra/okra.h"
#include "std/math.h"
#include "std/random.h"

namespace okra {

using lumen::app::Millisecs;
using lumen::math::ATan2;
using lumen::math::Cos;
using lumen::math::FMod;
using lumen::math::Sin;
using lumen::random::Rnd;

// Set through SetPaused by the pause key and the corner button, but cleared directly by Press and
// by the end of a run, so the tune is handled separately on those paths.
int OKRA_Paused = 0;
Global<Array<float>> paused;

namespace {

// Room for the toy's first 10 slots and 5 slots per hit up to kMaxHits: the last record, hit 899,
// sits at 4505..4507.
constexpr int kPausedLength = 5200;
// OKRA_MenuPos slots of the pause screen.
constexpr int kChoice = 40;  // 0 quit, 1 resume, 2 options
// Slides in 8 per update for the first 30 idle updates, out 4 per update after 580, and is clamped
// to this range every update.
constexpr int kColumn = 41;  // x of the button column, -64..64
constexpr int kIdle = 42;    // frames since the last input, up to 600
constexpr int kSpin = 43;    // spin of the options button
// kdis latches.
constexpr int kNavLatch = 1;
constexpr int kPauseLatch = 20;
// `paused` slots of the toy.
constexpr int kPaddle = 0;
constexpr int kBallX = 1, kBallY = 2, kBallVX = 3, kBallVY = 4;
constexpr int kSpeed = 5;
constexpr int kCooldown = 6;
constexpr int kStarSpin = 7;
constexpr int kHits = 8;
constexpr int kBest = 9;
// Hits count from 1, so record 0 (slots 10..14) is never written; slots 3 and 4 of each record are
// unused.
constexpr int kHitRecord = 10;  // hit h at 10 + 5h: angle, spin factor, colour phase
constexpr int kMaxHits = 900;
constexpr float kRadius = 196;

float& Toy(int slot) { return paused.At(slot); }

// Keeps the flag and the tune together when toggling from play.
void SetPaused(int on) {
    OKRA_Paused = on;
    if (on) {
        PauseTune();
    } else {
        ResumeTune();
    }
}

// Three layers of image 91 turn at different rates; the integer division makes each angle step
// once per 48, 51 or 62 ms.
void Backdrop(float cx, float cy, int ms) {
    SetCol(255, 255, 255, 0.2f);
    SetSize(1);
    SetRot(static_cast<float>(ms / 48));
    DrawImg(91, cx, cy, 1);
    SetSize(1.5f);
    SetRot(static_cast<float>(-ms / 51));
    DrawImg(91, cx, cy, 2);
    SetSize(2);
    SetRot(static_cast<float>(ms / 62));
    DrawImg(91, cx, cy, 1);
    ResetDraw();
    float tx = cx + 64 * Sin(static_cast<float>(ms / 40));
    float ty = cy - 32 * Cos(static_cast<float>(ms / 30));
    Text(tx, ty, String("Paused"), 1, 1, static_cast<float>(ms / 4), 16);
    ResetDraw();
}

// The paddle is an arc of 33 squares on the circle of kRadius around the centre; the ball bounces
// back toward the centre from it, and every hit adds a ray to the star.
void PlayToy(float cx, float cy, int ms) {
    float steer = ControlX(-1, 0);
    float spin = Toy(kStarSpin) + steer * 0.25f;
    // Steering adds spin, which then decays by 0.02 toward zero each update: a spin of 0.01 with
    // no steering snaps to 0.
    spin = spin > 0 ? (spin > 0.02f ? spin - 0.02f : 0) : (spin < -0.02f ? spin + 0.02f : 0);
    Toy(kStarSpin) = spin < -4 ? -4 : (spin > 4 ? 4 : spin);
    Toy(kPaddle) = FMod(Toy(kPaddle) + 4 * steer, 360);
    SetCol(100, 255, 100);

    float bx = Toy(kBallX), by = Toy(kBallY);
    // The ball restarts when it is 32 pixels off screen or sits at (0, 0), the state InGame
    // leaves; best is updated from hits before they reset.
    if (bx < -32 || by < -32 || bx > jscrw + 32 || by > jscrh + 32 || (bx == 0 && by == 0)) {
        int a = static_cast<int>(Rnd(0, 360));
        // Truncation leaves a start speed of 1 or 2.
        int b = static_cast<int>(Rnd(1, 2.5f));
        Toy(kBallX) = cx;
        Toy(kBallY) = cy;
        Toy(kBallVX) = b * Sin(static_cast<float>(a));
        Toy(kBallVY) = -b * Cos(static_cast<float>(a));
        Toy(kSpeed) = 3;
        if (Toy(kHits) > Toy(kBest)) Toy(kBest) = Toy(kHits);
        Toy(kHits) = 0;
    }

    // One square per degree from -16 to 16 around the paddle angle, so the arc spans 32 degrees.
    for (int i = -16; i <= 16; ++i) {
        float angle = i + Toy(kPaddle);
        int px = static_cast<int>(cx + kRadius * Sin(angle));
        int py = static_cast<int>(cy - kRadius * Cos(angle));
        Rect(static_cast<float>(px - 4), static_cast<float>(py - 4), 9, 9);
        float dx = Toy(kBallX) - px, dy = Toy(kBallY) - py;
        // Several squares can overlap the ball in one update; only the first with the cooldown
        // spent bounces it, and every overlap renews the cooldown.
        if (dx > -10 && dx < 10 && dy > -10 && dy < 10) {
            // At speed 3 this draws from 1.5..3, which truncates to 1 or 2.
            int b = static_cast<int>(Rnd(Toy(kSpeed) - 1.5f, Toy(kSpeed)));
            if (Toy(kCooldown) < 1) {
                PlaySFX(98, -1, 1, 0);
                // The ball leaves along the paddle's angle plus 180, straight toward the centre,
                // whatever the angle it came in at.
                Toy(kBallVX) = b * Sin(Toy(kPaddle) + 180);
                Toy(kBallVY) = -b * Cos(Toy(kPaddle) + 180);
                Toy(kSpeed) += 0.1f;
                Toy(kHits) += 1;
                int h = static_cast<int>(Toy(kHits));
                if (h < kMaxHits) {
                    Toy(kHitRecord + 5 * h) = ATan2(Toy(kBallX) - cx, cy - Toy(kBallY));
                    Toy(kHitRecord + 5 * h + 1) = Rnd(0.5f, 1.5f);
                    Toy(kHitRecord + 5 * h + 2) = 20.0f * h;
                }
            }
            Toy(kCooldown) = 20;
        }
    }

    Toy(kBallX) += Toy(kBallVX);
    Toy(kBallY) += Toy(kBallVY);
    // After a hit the cooldown counts 20, 19 … 0; then it is reset to 0 and decremented to -1,
    // where it stays until the next hit.
    if (Toy(kCooldown) < 1 || Toy(kCooldown) > 20) Toy(kCooldown) = 0;
    Toy(kCooldown) -= 1;
    Rect(Toy(kBallX) - 6, Toy(kBallY) - 6, 13, 13);

    float lx = cx, ly = cy;
    int hits = static_cast<int>(Toy(kHits));
    // The star is a path from the centre through each hit's point on the circle; each point turns
    // by the star spin times its own factor, so the rays drift apart.
    for (int h = 1; h <= hits && h < kMaxHits; ++h) {
        float& angle = Toy(kHitRecord + 5 * h);
        float nx = cx + kRadius * Sin(angle), ny = cy - kRadius * Cos(angle);
        InkRot(ms / 24 + Toy(kHitRecord + 5 * h + 2), 1, 1, 0);
        Line(lx, ly, nx, ny);
        lx = nx, ly = ny;
        angle += Toy(kStarSpin) * Toy(kHitRecord + 5 * h + 1) * 0.05f;
    }

    ResetDraw();
    SetSize(0.5f);
    String score = String(static_cast<int>(Toy(kHits))) + String(":") + String(static_cast<int>(Toy(kBest)));
    Text(static_cast<float>(jscrw - 8), static_cast<float>(jscrh - 8), score, 2, 2, 0, 0);
    ResetDraw();
}

// Draws the button column; returns the button the pointer presses (0 quit, 1 resume, 2 options) or -1.
int Buttons() {
    float x = static_cast<float>(Pos(kColumn));
    float mid = static_cast<float>(jscrh / 2);
    int pressed = -1;
    SetSize(0.75f);
    if (Button(90, x, mid - 128, 1)) pressed = 0;
    if (Button(90, x, mid, 3)) pressed = 1;
    // The options button turns only while it is the current choice.
    if (Pos(kChoice) == 2) Pos(kSpin) = (Pos(kSpin) + 1) % 360;
    float spin = static_cast<float>(Pos(kSpin));
    SetRot(spin);
    DrawImg(90, x, mid + 128, 13);
    SetRot(-2 * spin);
    if (Button(90, x, mid + 128, 12)) pressed = 2;
    SetRot(4 * spin);
    DrawImg(90, x, mid + 128, 14);
    SetRot(0);
    SetSize(1.025f);
    Alpha(0.5f);
    // The highlight sits at mid - 128, mid or mid + 128 for choices 0, 1 and 2.
    DrawImg(90, x, mid + 128.0f * (Pos(kChoice) - 1), 6);
    ResetDraw();
    return pressed;
}

void Press(int choice) {
    LockKeys();
    PlaySFX(99, -1, 1, 0);
    // Quit and resume clear the flag here, so resume must restart the tune itself; options opens
    // the overlay with the game still paused.
    if (choice == 0) {
        OKRA_Paused = 0;
        EndGame(2);
    } else if (choice == 1) {
        OKRA_Paused = 0;
        ResumeTune();
    } else {
        OKRA_OptCred = 1;
    }
}

}  // namespace

void InitPause() {
    OKRA_Paused = 0;
    paused = Array<float>(kPausedLength);
}

void InGame() {
    DBG_FRAME("okra.InGame");
    // The pause key toggles only on the update it goes down; the latch clears once it is released.
    if (!PlayKey(20, -2)) {
        kdis.At(kPauseLatch) = 0;
    } else if (kdis.At(kPauseLatch) == 0) {
        kdis.At(kPauseLatch) = 1;
        SetPaused(1 - OKRA_Paused);
        LockKeys();
    }
    if (OKRA_EndofGame > 0) OKRA_Paused = 0;
    // A pause screen that resumes hands back within this update: the button is drawn at once.
    if (OKRA_Paused) Pause_Menu();
    if (OKRA_Paused) return;

    // While unpaused, the column, idle count and toy are reset every update, so each pause starts
    // with the buttons off screen and a fresh toy.
    Pos(kColumn) = -64;
    Pos(kIdle) = 0;
    for (int slot : {kPaddle, kBallX, kBallY, kHits, kBest}) Toy(slot) = 0;
    ResetDraw();
    SetSize(0.7f);
    Alpha(KeyPadMouse == kMethodKeyboard || KeyPadMouse == kMethodJoypad ? 0.1f : 0.5f);
    if (!OKRA_ScreenshotMode) DrawImg(90, 44, 44, 0);
    // mdis[0] latches the press so a held mouse pauses only once.
    if (MouseIn_Radius(0, 0, 90) && mdis.At(0) == 0) {
        mdis.At(0) = 1;
        LockKeys();
        SetPaused(1);
    }
}

void Pause_Menu() {
    DBG_FRAME("okra.Pause_Menu");
    int ms = Millisecs();
    // The toy and backdrop are centred 256 pixels from the right edge.
    float cx = static_cast<float>(jscrw - 256), cy = jscrh * 0.5f;
    Backdrop(cx, cy, ms);
    PlayToy(cx, cy, ms);
    int pressed = Buttons();

    bool up = PlayKey(0, -2), down = PlayKey(8, -2);
    bool action = PlayKey(10, -2) || PlayKey(11, -2);
    // One latch serves up, down and action, so a held key moves the choice once, and an action on
    // the same update as a move is ignored.
    if (!up && !down && !action) kdis.At(kNavLatch) = 0;
    if (kdis.At(kNavLatch) == 0 && ((up && Pos(kChoice) >= 1) || (down && Pos(kChoice) < 2))) {
        // From choice 1, up gives 0; at choice 2, down does nothing, because the test above fails.
        Pos(kChoice) += up && Pos(kChoice) >= 1 ? -1 : 1;
        kdis.At(kNavLatch) = 1;
        Pos(kIdle) = 0;
        PlaySFX(98, -1, 1, 0);
    }
    if (kdis.At(kNavLatch) == 0 && action) pressed = Pos(kChoice);
    if (pressed >= 0) Press(pressed);

    // Any mouse input counts as activity and brings the column back in.
    if (mdAll > 0) Pos(kIdle) = 0;
    if (Pos(kIdle) < 30) Pos(kColumn) += 8;
    if (Pos(kIdle) > 580) Pos(kColumn) -= 4;
    Pos(kColumn) = Pos(kColumn) < -64 ? -64 : (Pos(kColumn) > 64 ? 64 : Pos(kColumn));
    if (Pos(kIdle) < 600) Pos(kIdle) += 1;
}

}  // namespace okra
