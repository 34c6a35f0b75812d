// The game-over overlay: two bands slide across the view with the end reason's two words, the tune
// stops, the end sound plays and the menu takes over, all timed by OKRA_EndofGame's frame count.
#include "okra/gameover.h"

#include "okra/okra.h"

namespace okra {

namespace {

// Frame counts of OKRA_EndofGame at which the tune stops, the end sound plays, the menu is entered
// and the end state is cleared.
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

}  // namespace

void GameOver() {
    DBG_FRAME("okra.GameOver");
    ResetDraw();
    int t = OKRA_EndofGame;
    OKRA_EndofGame += 1;
    // Until the count reaches 91, t is the count before this update; from then on t runs down as
    // 160 minus the count, so the bands and words slide back out the way they came.
    if (OKRA_EndofGame >= 91) t = 160 - OKRA_EndofGame;
    // The slide is negative until t reaches 40 and then clamps to 0. For example, t = 30 gives
    // -320.
    int slide = -(40 - t) * 32;
    if (slide > 0) slide = 0;
    // The bands lead the words. At t = 30, x is -320; at t = 35, x is already clamped to 0.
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
    // The first word comes in from below and the second from above. At a slide of 0 they settle 36
    // pixels either side of the centre.
    Centred(x1, static_cast<float>(jscrh / 2 - slide - 36), String(words.first));
    Centred(x2, static_cast<float>(jscrh / 2 + slide + 36), String(words.second));

    // Each check tests equality with a count that rises by one per call, so each step fires on one
    // frame only.
    if (OKRA_EndofGame == kStopTuneAt) StopTune();
    if (OKRA_EndofGame == kSoundAt) PlaySFX(96, 1, 1, 0);
    if (OKRA_EndofGame == kToMenuAt) Goto(kModeToMenu, -1);
    if (OKRA_EndofGame >= kClearAt) {
        OKRA_EndofGame = 0;
        OKRA_EndReason = 0;
    }
}

}  // namespace okra
