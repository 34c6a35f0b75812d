// The menu's score boards: the local board with the five best and a labelled chart of the recent runs,
// and the mirrored online board with names. Every row sits on one of the board art's five bands; the
// entry of the last run sways. All of a board's geometry scales with it.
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

// The board art (image 82, 256 pixels square), from its centre: the heading band's middle, the first of
// the five row bands' middles and their pitch, the inner edge of the frame, and the strip under the
// rows' closing line that holds the chart.
constexpr float kHeadingY = -96, kFirstBandY = -47, kBandPitch = 28, kInner = 112;
constexpr float kChartBase = 110, kChartRise = 24;       // baseline of the chart's stars and their most rise
constexpr float kLocalSize = 0.5f, kOnlineSize = 0.45f;  // each board's heading and rows
constexpr float kChartLabelSize = 0.35f, kChartStarSize = 0.4f;
constexpr float kHeadingIn = 64;  // a heading's centre from the board's, toward the screen's middle
constexpr float kScoreIn = 56;    // the local scores' centre, likewise
constexpr float kRowMargin = 8;   // text from the frame's inside
constexpr float kNameGap = 8;     // between a name and its score

// A score as 8 characters, right-aligned with blanks; an empty place (0) as nothing.
String BoardScore(int score) {
    return score == 0 ? String() : Right(String("            ") + String(score), 8);
}

void Sway(float& tx, float& ty) {
    float ms = static_cast<float>(Millisecs());
    tx += 3 * Sin(ms / 3);
    ty = -Cos(ms / 4.5f);
}

bool BoardSelected() {
    int board = OKRA_MenuPos.At(kBoardSlot);
    return board >= 0 && board < OKRA_MenuPos.At(kBoardCount);
}

int BoardBlock() { return kScoreBlock * OKRA_MenuPos.At(kBoardSlot) + kScoreBlock; }

float BandY(float dy, int n, float s) { return dy + (kFirstBandY + kBandPitch * n) * s; }

// The last five runs as stars risen by their share of the best score, labelled, in the strip under the
// rows.
void RecentRuns(float dx, float dy, float s, int b) {
    int best = OKRA_Score.At(b);
    if (best == 0) best = 1;
    float y = dy + kChartBase * s;
    ResetDraw();
    SetSize(kChartLabelSize * s);
    SetCol(255, 255, 255, 0.85f);
    Text(dx - (kInner - kRowMargin) * s, y - kChartRise / 2 * s, String("Last 5 runs"), 0, 1, 0, 0);
    ResetDraw();
    SetSize(kChartStarSize * s);
    for (int n = 0; n < kPlaces; ++n) {
        Ink(n + 1, 1);
        SetRot(15.0f * n);
        float rise =
            static_cast<float>(OKRA_Score.At(b + kRecentRuns + n)) / static_cast<float>(best) * kChartRise;
        DrawImg(74, dx + (4 + 22 * n) * s, y - rise * s, 0);
    }
}

void LocalBoard(float dx, float dy, float s) {
    ResetDraw();
    SetSize(s);
    DrawImg(82, dx, dy, 0);
    SetSize(kLocalSize * s);
    Centred(dx - kHeadingIn * s, dy + kHeadingY * s, String("Top 5"));
    if (!BoardSelected()) return;
    int board = OKRA_MenuPos.At(kBoardSlot);
    int b = BoardBlock();
    for (int n = 0; n < kPlaces; ++n) {
        float tx = dx - kScoreIn * s, ty = 0;
        if (board + 1 == OKRA_LastPlay && n == OKRA_LastRank) Sway(tx, ty);
        Centred(tx, BandY(dy, n, s) + ty, BoardScore(OKRA_Score.At(b + n)));
    }
    RecentRuns(dx, dy, s, b);
}

// Each row a name from the frame's left inside and its score ending at the right; a name that would reach
// its score shrinks.
void OnlineBoard(float dx, float dy, float s) {
    float ox = jscrw - dx;
    ResetDraw();
    SetSize(-s, s);
    DrawImg(82, ox, dy, 0);
    SetSize(kOnlineSize * s);
    Centred(ox + kHeadingIn * s, dy + kHeadingY * s, String("Online"));
    if (!BoardSelected()) return;
    int b = BoardBlock();
    float left = ox - (kInner - kRowMargin) * s, right = ox + (kInner - kRowMargin) * s;
    for (int n = 0; n < kPlaces; ++n) {
        float tx = 0, ty = 0;
        if (OKRA_OnScore.At(b + n) == OKRA_Score.At(b)) Sway(tx, ty);
        float y = BandY(dy, n, s) + ty;
        String score = BoardScore(OKRA_OnScore.At(b + n)).Trim(), name = OKRA_OnName.At(b + n).Trim();
        SetSize(kOnlineSize * s);
        float scoreLeft, scoreRight, nameLeft, nameRight;
        CentredSpan(0, score, &scoreLeft, &scoreRight);
        float scoreX = right - scoreRight + tx;
        CentredSpan(0, name, &nameLeft, &nameRight);
        float room = scoreX + scoreLeft - kNameGap * s - left, width = nameRight - nameLeft;
        if (width > room && width > 0) {
            SetSize(kOnlineSize * s * room / width);
            CentredSpan(0, name, &nameLeft, &nameRight);
        }
        Centred(left - nameLeft + tx, y, name);
        SetSize(kOnlineSize * s);
        Centred(scoreX, y, score);
    }
}

}  // namespace

void Draw_Scoreboard(float dx, float dy, int noleft, int noright, float fscale) {
    DBG_FRAME("okra.Draw_Scoreboard", dx, dy, noleft, noright, fscale);
    if (!noright) LocalBoard(dx, dy, fscale);
    if (OKRA_OnlineBoard == 1 && !noleft) OnlineBoard(dx, dy, fscale);
}

}  // namespace okra
