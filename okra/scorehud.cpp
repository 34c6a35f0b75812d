// The score shown during play: each player's easing score and lives, and for one player the next
// targets on the online and the local board, each saying what it is (beaten ones in blue). Every text
// sits on a dark plate drawn with it, so the score reads over the world below.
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

// A target column: what it is (the player to beat, or the place on the local board) over the score to
// beat, on a dark plate so that it reads over whatever the world shows there. Sizes keep its letters
// about 11 pixels tall in a 640 by 480 window. Beside the player's score, each centred kTargetOffset to
// its side (or in the room it has there), while both fit whole between the pause button in the top-left
// corner, the score and the screen's edge; else in a row below the score, one each side of its centre;
// else (a narrow window) one above the other below the score, shrunk if they must be.
constexpr float kTargetOffset = 128, kLabelSize = 0.45f, kTargetSize = 0.55f, kScoreY = 18;
constexpr float kLabelY = 13, kTargetY = 35, kColumnHeight = 49, kScoreHeight = 36;  // from a row's top
constexpr float kLabelOnlyHeight = 26;  // a column without a score: the label's row alone
constexpr float kRowHeight = 54;
constexpr float kClearance = 4, kEdgeMargin = 8;
constexpr float kPauseReach = 86;  // the pause button, image 90 at size 0.7 centred at (44, 44)
constexpr float kPlatePad = 6, kPlateTop = 1, kPlateAlpha = 0.6f;

// The span of `text` centred on 0 at `size`.
struct Span {
    float left, right;
    Span(float size, const String& text) {
        SetSize(size);
        CentredSpan(0, text, &left, &right);
    }
};

// A dark plate under the texts drawn after it, kPlatePad beyond the span from `left` to `right`.
void Plate(float left, float right, float top, float height) {
    SetCol(0, 0, 0, kPlateAlpha);
    Rect(left - kPlatePad, top + kPlateTop, right - left + 2 * kPlatePad, height);
}

struct Column {
    String label, score;
    bool beaten;
    float left, right;  // both texts' span at full size, centred on 0
    Column(const String& label, const String& score, bool beaten)
        : label(label), score(score), beaten(beaten) {
        Span a(kLabelSize, label), b(kTargetSize, score);
        left = std::min(a.left, b.left), right = std::max(a.right, b.right);
    }
    // Whether it fits whole between `from` and `to`, plate and all.
    bool Fits(float from, float to) const { return right - left + 2 * kPlatePad <= to - from; }

    // Its plate centred on `centre`, or between `from` and `to` when it would pass either, shrunk to fit.
    void Draw(float centre, float from, float to, float top) const {
        from += kPlatePad, to -= kPlatePad;
        float half = (right - left) / 2;
        if (centre - half < from || centre + half > to) centre = (from + to) / 2;
        float fit = half > 0 ? std::min(1.0f, (to - from) / (2 * half)) : 1;
        float x = centre - (left + right) / 2 * fit;
        Plate(x + left * fit, x + right * fit, top, score.Length() > 0 ? kColumnHeight : kLabelOnlyHeight);
        SetCol(255, 180, 100, 1);
        SetSize(kLabelSize * fit);
        Centred(x, top + kLabelY, label);
        SetCol(255, 255, 100, 1);
        if (beaten) SetCol(100, 180, 255, 1);
        SetSize(kTargetSize * fit);
        Centred(x, top + kTargetY, score);
    }
};

Column OnlineColumn(int b, int score) {
    Target t = FindTarget(OKRA_OnScore, b, score);
    String name = OKRA_OnName.At(b + t.place - 1).Trim();
    return Column(String(t.beaten ? "You beat " : "Beat ") + name, String(t.score), t.beaten);
}

Column LocalColumn(int b, int score) {
    static const char* const places[] = {"1st", "2nd", "3rd", "4th", "5th"};
    Target t = FindTarget(OKRA_Score, b, score);
    if (t.score == 0) return Column(String("No best yet"), String(), false);  // an empty board
    String label =
        t.beaten ? String("You beat your best") : String("Beat your ") + String(places[t.place - 1]);
    return Column(label, String(t.score), t.beaten);
}

// The targets around a player's score, whose plate spans `from` to `to`, on a row at `top`.
void Targets(float cx, float from, float to, float top, int score) {
    int b = kScoreBlock * OKRA_GameType;
    bool online = OKRA_OnScore.At(b) >= 1;
    Column left = online ? OnlineColumn(b, score) : Column(String(), String(), false);
    Column right = LocalColumn(b, score);
    float pause = kPauseReach + kClearance, edge = jscrw - kEdgeMargin;
    float scoreLeft = from - kClearance, scoreRight = to + kClearance;
    if ((!online || left.Fits(pause, scoreLeft)) && right.Fits(scoreRight, edge)) {
        if (online) left.Draw(cx - kTargetOffset, pause, scoreLeft, top);
        right.Draw(cx + kTargetOffset, scoreRight, edge, top);
        return;
    }
    top += kRowHeight;
    if ((!online || left.Fits(pause, cx - kClearance)) && right.Fits(cx + kClearance, edge)) {
        if (online) left.Draw((pause + cx) / 2, pause, cx - kClearance, top);
        right.Draw((cx + edge) / 2, cx + kClearance, edge, top);
        return;
    }
    if (online) {
        left.Draw(cx, pause, edge, top);
        top += kRowHeight;
    }
    right.Draw(cx, pause, edge, top);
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
        float size = players >= 3 ? 0.5f : 0.75f;
        shown = shown - (shown - score) / 6;
        if (shown - score < 1 && shown - score > -1) shown = score;
        String shownText(static_cast<int>(shown));
        Span span(size, shownText);
        Plate(cx + span.left, cx + span.right, drop, kScoreHeight);
        SetCol(100, 255, 100, 1);
        SetSize(size);
        Centred(cx, drop + kScoreY, shownText);
        if (players == 1) {
            Targets(cx, cx + span.left - kPlatePad, cx + span.right + kPlatePad, drop,
                    static_cast<int>(shown));
        }
    }
}

}  // namespace okra
