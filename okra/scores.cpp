// Score tables and the end-of-run flow: EndGame and the game-over overlay, the in-game score with its
// next-target hints, the menu boards (local, recent runs, mirrored online board) and name entry.
#include "okra/scores.h"

#include "lumen/app.h"
#include "lumen/input.h"
#include "okra/okra.h"
#include "std/math.h"

namespace okra {

using lumen::app::Millisecs;
using lumen::math::Cos;
using lumen::math::Sin;

int OKRA_AllowName = 0;
int OKRA_Levels = 3;
Global<Array<int>> OKRA_Score;
int OKRA_EndofGame = 0;
int OKRA_EndReason = 0;
int OKRA_GameType = 0;
int OKRA_HasBadges = 0;
int OKRA_LastPlay = 0;
int OKRA_LastRank = 0;
int OKRA_OnlineBoard = 0;
Global<Array<int>> OKRA_OnScore;
Global<Array<String>> OKRA_OnName;
int OKRA_HasGameCenter = 0;

namespace {

constexpr int kScoreLength = 10000;
constexpr int kBoardSlot = 2;    // OKRA_MenuPos: the board shown in the menu, 0-based
constexpr int kBoardCount = 12;  // OKRA_MenuPos: how many boards the menu lists
constexpr int kStopTuneAt = 60, kSoundAt = 70, kToMenuAt = 90, kClearAt = 161;

struct EndWords {
    const char* first;
    const char* second;
};

EndWords WordsFor(int reason) {
    switch (reason) {
        case 1:
            return {"Level", "Complete"};
        case 2:
            return {"Quit", "Game"};
        case 3:
            return {"You Got", "Cuddled"};
        case 4:
            return {"Out Of", "Time"};
        case 5:
            return {"!Well", "Done!"};
        default:
            return {"Game", "Over"};
    }
}

void Centred(float x, float y, const String& text) { Text(x, y, text, 1, 1, 0, 0); }

// A score as 8 characters, right-aligned with blanks.
String BoardScore(int score) { return Right(String("            ") + String(score), 8); }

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
        DrawImg(74, dx - 100 + 22 * n, (jscrh - 78) - height, 0);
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
        Text(tx - 50, y + ty, OKRA_OnName.At(b + n), 0, 1, 0, 0);
        y += 16;
        SetSize(0.45f);
        Centred(tx, y + ty, BoardScore(OKRA_OnScore.At(b + n)));
        y += 22;
    }
}

// Name entry: 13 character slots; values are font frames (code - 32) and 0 is the blank.
constexpr int kNameSlots = 13;
constexpr int kCursorSlot = 47;      // OKRA_MenuPos: the name-entry cursor
constexpr int kRepeatCountdown = 1;  // kdis: updates until a held control repeats
constexpr int kRepeatDelay = 2;      // kdis: the next repeat delay: 30, 15, then 2
constexpr int kReturnKey = 13;

// The next character going forwards: the blank leads to 33 ("A"), 94 back to 33, 30 to the blank.
int NextChar(int c) {
    int n = c + 1;
    if (n == 95) n = 1;
    if (n == 1) n = 33;
    if (n == 31) n = 0;
    return n;
}

// Going backwards: the blank leads to 25, 1 to 94, 32 to the blank.
int PreviousChar(int c) {
    int n = c - 1;
    if (n == -1) n = 25;
    if (n == 0) n = 94;
    if (n == 31) n = 0;
    return n;
}

int NameChar(int k) {
    int c = OKRA_Username.At(k);
    return c < 0 || c > 128 ? 0 : c;
}

bool AnyHeld(std::initializer_list<int> controls) {
    for (int c : controls) {
        if (PlayKey(c, -2)) return true;
    }
    return false;
}

}  // namespace

void InitScores() {
    OKRA_AllowName = 0;
    OKRA_Levels = 3;
    OKRA_Score = Array<int>(kScoreLength);
    OKRA_EndofGame = 0;
    OKRA_EndReason = 0;
    OKRA_GameType = 0;
    OKRA_HasBadges = 0;
    OKRA_LastPlay = 0;
    OKRA_LastRank = 0;
    OKRA_OnlineBoard = 0;
    OKRA_OnScore = Array<int>(kScoreLength);
    OKRA_OnName = Array<String>(kScoreLength);
    OKRA_HasGameCenter = 0;
}

void EndGame(int Reason) {
    DBG_FRAME("okra.EndGame", Reason);
    if (OKRA_EndofGame != 0) return;
    OKRA_EndofGame = 1;
    OKRA_EndReason = Reason;
}

void GameOver() {
    DBG_FRAME("okra.GameOver");
    ResetDraw();
    int t = OKRA_EndofGame;
    OKRA_EndofGame += 1;
    if (OKRA_EndofGame >= 91) t = 160 - OKRA_EndofGame;
    int slide = -(40 - t) * 32;
    if (slide > 0) slide = 0;
    int x = slide * 2 + 320;
    if (x > 0) x = 0;

    float w = static_cast<float>(jscrw), h = static_cast<float>(jscrh);
    SetRot(45);
    SetCol(50, 50, 0, 0.75f);
    Triangle(x - 124.0f, -128, x + w + 132, h + 128, x - 124.0f, h + 128);
    SetCol(50, 25, 0);
    Triangle(-x - 128.0f, -128, w - x + 132, -128, w - x + 132, h + 128);

    ResetDraw();
    SetCol(255, 255, 255, 1);
    SetSize(2);
    float x1 = w * 0.35f, x2 = w * 0.65f;
    if (OKRA_Orientation == 1) {
        x1 = w * 0.4f, x2 = w * 0.6f;
        SetSize(1.5f);
    }
    EndWords words = WordsFor(OKRA_EndReason);
    Centred(x1, static_cast<float>(jscrh / 2 - slide - 36), String(words.first));
    Centred(x2, static_cast<float>(jscrh / 2 + slide + 36), String(words.second));

    if (OKRA_EndofGame == kStopTuneAt) StopTune();
    if (OKRA_EndofGame == kSoundAt) PlaySFX(96, 1, 1, 0);
    if (OKRA_EndofGame == kToMenuAt) Goto(1, -1);
    if (OKRA_EndofGame >= kClearAt) {
        OKRA_EndofGame = 0;
        OKRA_EndReason = 0;
    }
}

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

        SetSize(0.35f);
        int scn = static_cast<int>(shown);
        int b = kScoreBlock * OKRA_GameType;
        if (OKRA_OnScore.At(b) >= 1) {
            SetCol(255, 255, 100);
            Target online = FindTarget(OKRA_OnScore, b, scn);
            if (online.beaten) SetCol(100, 180, 255);
            Centred(cx - 128, drop + 24, String(online.score));
            SetCol(255, 180, 100, 0.75f);
            Centred(cx - 128, drop + 8, OKRA_OnName.At(b + online.place - 1));
        }
        static const char* const places[] = {"1st", "2nd", "3rd", "4th", "5th"};
        SetCol(255, 255, 100);
        Target local = FindTarget(OKRA_Score, b, scn);
        if (local.beaten) SetCol(100, 180, 255);
        Centred(cx + 128, drop + 24, String(local.score));
        SetCol(255, 180, 100, 0.75f);
        Centred(cx + 128, drop + 8, String(places[local.place - 1]));
    }
}

void Draw_Scoreboard(float dx, float dy, int noleft, int noright) {
    DBG_FRAME("okra.Draw_Scoreboard", dx, dy, noleft, noright);
    if (!noright) LocalBoard(dx, dy);
    if (OKRA_OnlineBoard == 1 && !noleft) OnlineBoard(dx, dy);
}

void EnterName(int b) {
    DBG_FRAME("okra.EnterName", b);
    ScreenBackdrop(b);
    if (!AnyHeld({10, 11, 12, 13, 20, 0, 3, 5, 8})) kdis.At(0) = 0;
    SetSize(1.25f);
    Centred(static_cast<float>(jscrw / 2), static_cast<float>(jscrh / 2 - 128), String("Enter Your Name"));

    // The cursor slot is shared with the options screen's scroll target: outside the name it counts as 0.
    int& cursor = OKRA_MenuPos.At(kCursorSlot);
    if (cursor < 0 || cursor >= kNameSlots) cursor = 0;
    bool nextArrow = false, previousArrow = false;
    for (int k = 0; k < kNameSlots; ++k) {
        float y = static_cast<float>(jscrh / 2);
        float x = k * 32 + (jscrw / 2 - 32 * 12 * 0.5f);
        SetCol(180, 100, 0, 0.5f);
        SetSize(1);
        bool atCursor = cursor == k;
        if (atCursor) {
            y -= 8;
            SetCol(100, 200, 100, 0.75f);
        }
        Rect(x - 16, y - 16, 30, 30);
        SetCol(255, 255, 255, 1);
        if (mdAll > 0 && MouseIn(x - 16, y - 16, 30, 30)) cursor = k;
        DrawImg(OKRA_Font, x + 8, y - 8, NameChar(k));
        if (!atCursor) continue;
        SetRot(90);
        Centred(x, y - 60, String(">"));
        Centred(x, y + 60, String("<"));
        if (kdis.At(0) == 0 && MouseIn_Centered(x - 8, y - 60, 64, 40)) nextArrow = true;
        if (kdis.At(0) == 0 && MouseIn_Centered(x - 8, y + 60, 64, 40)) previousArrow = true;
        SetRot(0);
    }

    int& countdown = kdis.At(kRepeatCountdown);
    int& delay = kdis.At(kRepeatDelay);
    if (countdown > 0) countdown -= 1;
    bool next = PlayKey(0, -2) || nextArrow, previous = PlayKey(8, -2) || previousArrow;
    if (!next && !previous) {
        countdown = 0;
        delay = 30;
    }
    for (bool forwards : {false, true}) {
        if (countdown != 0 || !(forwards ? next : previous)) continue;
        int c = NameChar(cursor);
        OKRA_Username.At(cursor) = forwards ? NextChar(c) : PreviousChar(c);
        countdown = delay;
        delay = delay - 15 < 2 ? 2 : delay - 15;
        PlaySFX(98, -1, 1, 0);
    }

    if (kdis.At(0) == 0 && PlayKey(3, -2)) {
        cursor -= 1;
        PlaySFX(98, -1, 1, 0);
        kdis.At(0) = 1;
    }
    if (kdis.At(0) == 0 && PlayKey(5, -2)) {
        cursor += 1;
        PlaySFX(98, -1, 1, 0);
        kdis.At(0) = 1;
    }
    if (kdis.At(0) == 0 && PlayKey(11, -2)) {
        OKRA_Username.At(cursor) = 0;
        if (cursor > 0) cursor -= 1;
        PlaySFX(98, -1, 1, 0);
        kdis.At(0) = 1;
    }
    if (kdis.At(0) == 0 && PlayKey(10, -2) && !lumen::input::KeyDown(kReturnKey)) {
        int c = NameChar(cursor);
        if (cursor < kNameSlots - 1) cursor += 1;
        PlaySFX(98, -1, 1, 0);
        kdis.At(0) = 1;
        if (OKRA_Username.At(cursor) == 0) OKRA_Username.At(cursor) = c;
    }
    if (cursor < 0) cursor = kNameSlots - 1;
    if (cursor >= kNameSlots) cursor = 0;

    SetSize(0.75f);
    bool finish = Button(90, 48, 38, 11) && mdAll > 0;
    KeyPadMouse = Millisecs() % 2000 <= 999 ? 1 : 0;
    SetSize(0.5f);
    Centred(48, 84, String("Finish"));
    SetSize(0.5f);
    const char16_t buttonI[] = {kButtonEscape, u'I', 0};
    Centred(48, 66, String(buttonI));

    if (kdis.At(0) == 0 &&
        (finish || PlayKey(13, -2) || PlayKey(20, -2) || lumen::input::KeyDown(kReturnKey))) {
        OKRA_ForceSend = 1;
        OKRA_OptCred = 0;
        PlaySFX(99, -1, 1, 0);
        LockKeys();
        Save();
    }
}

void GC_PostScore(int fn, int fs) {
    // This platform has no score service.
    DBG_FRAME("okra.GC_PostScore", fn, fs);
}

}  // namespace okra
