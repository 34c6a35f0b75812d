// The score shown during play: each player's easing score and lives, and for one player the next
// targets on the online and the local board (beaten ones in blue).
#include "okra/scorehud.h"

#include <algorithm>

#include "okra/okra.h"

namespace okra {

namespace {

// The lowest non-zero entry of table[from .. from + 4] that `score` has not exceeded, and its place 1..5
// (a tie is not beaten); place 1 with `beaten` when even the best is exceeded.
struct Target {
    int score, place;
    bool beaten;
};
Target FindTarget(const Array<int>& table, int from, int score) {
    int me = 5;
    int target = table.At(from + 4);
    for (int k = 5; k >= 2; --k) {
        if ((target < score || target == 0) && me == k) {
            me -= 1;
            target = table.At(from + me - 1);
        }
    }
    return {target, me, (target < score || target == 0) && me == 1};
}

// A target column, the score to beat over its holder's name or place, is centred kTargetOffset to one
// side of the player's score. Where that would meet the score, the screen's edge or the pause button in
// the top-left corner (a narrow window), it is centred between `left` and `right` and shrinks to fit.
constexpr float kTargetOffset = 128, kTargetSize = 0.35f;
constexpr float kClearance = 4, kEdgeMargin = 8;
constexpr float kPauseReach = 86;  // the pause button, image 90 at size 0.7 centred at (44, 44)

void TargetColumn(float centre, float left, float right, float drop, const Target& target,
                  const String& label) {
    SetSize(kTargetSize);
    String score(target.score);
    float half = static_cast<float>(std::max(TextWidth(score), TextWidth(label))) / 2;
    if (centre - half < left || centre + half > right) centre = (left + right) / 2;
    SetCol(255, 255, 100);
    if (target.beaten) SetCol(100, 180, 255);
    FitText(centre, drop + 24, score, kTargetSize, right - left);
    SetCol(255, 180, 100, 0.75f);
    FitText(centre, drop + 8, label, kTargetSize, right - left);
}

}  // namespace

void ShowScores(int ShowLives, int p1, int p2, int p3, int p4, int p5) {
    DBG_FRAME("okra.ShowScores", ShowLives, p1, p2, p3, p4, p5);
    ResetDraw();
    int players = 1;
    for (int p : {p2, p3, p4, p5}) players += p >= 1 ? 1 : 0;
    float drop = OKRA_Orientation == 1 && OKRA_iPhoneX == 1 ? 36.0f : 0.0f;
    int width = jscrw / players;
    if (OKRA_ScreenshotMode) return;

    for (int j = 1; j <= players; ++j) {
        float cx = static_cast<float>(width / 2 + width * (j - 1));
        int base = 100 * j - 50;
        float score = plr.At(base), health = plr.At(base + 1);
        float& shown = plr.At(base + 3);

        SetSize(0.15f);
        SetCol(255, 255, 255, 0.75f);
        for (int i = 0; ShowLives == 1 && i <= 2 && i < static_cast<int>(health); ++i) {
            DrawImg(90, cx + 16 * i - 16, drop + 36, 8);
        }
        SetSize(0.75f);
        SetCol(100, 255, 100, 0.75f);
        if (players >= 3) SetSize(0.5f);
        shown = shown - (shown - score) / 6;
        if (shown - score < 1 && shown - score > -1) shown = score;
        Centred(cx, drop + 16, String(static_cast<int>(shown)));
        if (players != 1) continue;

        float scoreHalf = static_cast<float>(TextWidth(String(static_cast<int>(shown)))) / 2;
        int scn = static_cast<int>(shown);
        int b = kScoreBlock * OKRA_GameType;
        if (OKRA_OnScore.At(b) >= 1) {
            Target online = FindTarget(OKRA_OnScore, b, scn);
            TargetColumn(cx - kTargetOffset, kPauseReach + kClearance, cx - scoreHalf - kClearance, drop,
                         online, OKRA_OnName.At(b + online.place - 1));
        }
        static const char* const places[] = {"1st", "2nd", "3rd", "4th", "5th"};
        Target local = FindTarget(OKRA_Score, b, scn);
        TargetColumn(cx + kTargetOffset, cx + scoreHalf + kClearance, jscrw - kEdgeMargin, drop, local,
                     String(places[local.place - 1]));
    }
}

}  // namespace okra
