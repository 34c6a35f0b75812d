// The menu's score boards: the local board with the five best and bars of the recent runs, and the
// mirrored online board with names; the entry of the last run sways.
#include "okra/boards.h"

#include "lumen/app.h"
#include "okra/okra.h"
#include "std/math.h"

namespace okra {

using lumen::app::Millisecs;
using lumen::math::Cos;
using lumen::math::Sin;

namespace {

constexpr int kBoardSlot = 2;    // OKRA_MenuPos: the board shown in the menu, 0-based
constexpr int kBoardCount = 12;  // OKRA_MenuPos: how many boards the menu lists

// The recent-runs chart stands on a baseline this far below the board's centre (jscrh - 78 for a board
// 190 above the bottom, where the menu puts it unless the window is short or portrait): it moves with it.
constexpr float kBarsBelow = 112;
// A name starts 50 left of its score's centre and ends this far right of it, inside the board's frame.
constexpr float kNameWidth = 114;

// A score as 8 characters, right-aligned with blanks.
String BoardScore(int score) { return Right(String("            ") + String(score), 8); }

void Sway(float& tx, float& ty) {
    float ms = static_cast<float>(Millisecs());
    tx += 3 * Sin(ms / 3);
    ty = -Cos(ms / 4.5f);
}

bool BoardSelected() {
    int board = OKRA_MenuPos.At(kBoardSlot);
    return board >= 0 && board < OKRA_MenuPos.At(kBoardCount);
}

void LocalBoard(float dx, float dy) {
    ResetDraw();
    DrawImg(82, dx, dy, 0);
    SetSize(0.5f);
    int y = static_cast<int>(dy - 96);
    Centred(dx - 64, static_cast<float>(y), String("Top 5"));
    y += 40;
    if (!BoardSelected()) return;
    int board = OKRA_MenuPos.At(kBoardSlot);
    int b = kScoreBlock * board + kScoreBlock;
    int best = OKRA_Score.At(b);
    for (int n = 0; n < 5; ++n) {
        float tx = dx - 56, ty = 0;
        if (board + 1 == OKRA_LastPlay && n == OKRA_LastRank) Sway(tx, ty);
        Centred(tx, y + ty, BoardScore(OKRA_Score.At(b + n)));
        y += 28;
    }
    if (best == 0) best = 1;
    SetSize(0.4f);
    for (int n = 0; n < 5; ++n) {
        Ink(n + 1, 1);
        SetRot(15.0f * n);
        float height = static_cast<float>(OKRA_Score.At(b + kRecentRuns + n)) / static_cast<float>(best) * 40;
        DrawImg(74, dx - 100 + 22 * n, dy + kBarsBelow - height, 0);
    }
}

void OnlineBoard(float dx, float dy) {
    float ox = jscrw - dx;
    ResetDraw();
    SetSize(-1, 1);
    DrawImg(82, ox, dy, 0);
    SetSize(0.45f);
    int y = static_cast<int>(dy - 96);
    Centred(ox + 64, static_cast<float>(y), String("Online"));
    y += 30;
    if (!BoardSelected()) return;
    int b = kScoreBlock * OKRA_MenuPos.At(kBoardSlot) + kScoreBlock;
    for (int n = 0; n < 5; ++n) {
        float tx = ox + 56, ty = 0;
        if (OKRA_OnScore.At(b + n) == OKRA_Score.At(b)) Sway(tx, ty);
        SetSize(0.45f);
        // Names of wide letters shrink to stay inside the frame and clear of their scores.
        const String& name = OKRA_OnName.At(b + n);
        int width = TextWidth(name);
        if (width > kNameWidth) SetSize(0.45f * kNameWidth / static_cast<float>(width));
        Text(tx - 50, y + ty, name, 0, 1, 0, 0);
        y += 16;
        SetSize(0.45f);
        Centred(tx, y + ty, BoardScore(OKRA_OnScore.At(b + n)));
        y += 22;
    }
}

}  // namespace

void Draw_Scoreboard(float dx, float dy, int noleft, int noright) {
    DBG_FRAME("okra.Draw_Scoreboard", dx, dy, noleft, noright);
    if (!noright) LocalBoard(dx, dy);
    if (OKRA_OnlineBoard == 1 && !noleft) OnlineBoard(dx, dy);
}

}  // namespace okra
