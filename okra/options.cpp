// The options screen: a scrolling list of setting rows, each drawn and driven by Option, and Goto.
// Leaving the screen (Back row, button 3 or back) saves the settings.
#include "okra/options.h"

#include "lumen/app.h"
#include "okra/okra.h"

namespace okra {

using lumen::app::Millisecs;

Global<Array<int>> OKRA_MenuPos;
int OKRA_OptCred = 0;

namespace {

constexpr int kMenuSlots = 50;
// OKRA_MenuPos slots of this screen.
constexpr int kScrollSpeed = 46;   // -8..8
constexpr int kScrollTarget = 47;  // at most 128
constexpr int kScroll = 48;
constexpr int kSelected = 49;  // 0 is the top row
// kdis latches of this screen.
constexpr int kActionLatch = 30;
constexpr int kSideLatch = 31;
constexpr int kUpDownLatch = 32;
constexpr int kTapLatch = 33;
constexpr int kPointerLatch = 34;  // also -1 while the list is dragged, -2 while a slider is
constexpr int kBackLatch = 38;
constexpr int kDraggedLatch = 47;  // the player dragged the list: no scrolling to the selected row

constexpr int kRowHeight = 116;
constexpr int kActionSlot = 99;  // rows that only act; slot 99 stays 0

struct Row {
    const char* label;
    int slot, icon, low, high, ver;
};
constexpr Row kBack = {"Back", kActionSlot, 0, 0, 0, 0};
constexpr Row kOverscan = {"Overscan", 21, 3, 0, 10, 0};
constexpr Row kFullscreen = {"Fullscreen [F11]", kActionSlot, 3, 0, 0, 0};
constexpr Row kSettingRows[] = {{"SFX", 1, 1, 0, 10, 0},
                                {"Music", 0, 2, 0, 10, 0},
                                {"Invert Y - Left Stick", 11, 4, 0, 1, 2},
                                {"Invert Y - Right Stick", 12, 5, 0, 1, 2},
                                {"Screenshot Mode [F2]", 23, 3, 0, 1, 0},
                                {"Framerate [F1]", 22, 47, 0, 1, 0}};

bool Selected(int foption) { return Pos(kSelected) == foption; }

// A stick row's words say how the stick plays: the host reads a stick pushed up as positive, and 1
// negates that into the screen's downward y, so 1 is the standard way round and 0 the inverted one.
String TwoStateWord(int value, int ver) {
    if (ver == 2) return String(value == 0 ? "   Inverted" : "Standard   ");
    return String(value == 0 ? "Off   " : "    On");
}

void TwoStateRow(int fy, int fset, int foption, int ver) {
    float vx = static_cast<float>(jscrw / 2 + 72);
    Text(vx, static_cast<float>(fy - 8), TwoStateWord(OKRA_Set.At(fset), ver), 1, 1, 0, 0);
    int pointer = kdis.At(kPointerLatch);
    if (Selected(foption) && MouseIn_Centered(vx, static_cast<float>(fy), 220, 62) &&
        kdis.At(kTapLatch) == 0 && (pointer == 0 || pointer == -2)) {
        kdis.At(kTapLatch) = 1;
        kdis.At(kPointerLatch) = 1;
        OKRA_Set.At(fset) = 1 - OKRA_Set.At(fset);
        PlaySFX(98, -1, 1, 0);
    }
}

// The dots rise to the right; "#" marks the value. Dragging along them sets it continuously, also when
// a drag of the list moves onto them (which ends that drag); only the tap that has just selected the
// row (pointer latch 1) leaves the value alone.
void SliderRow(int fy, int fset, int foption, int flow, int fhigh) {
    for (int i = flow; i <= fhigh; ++i) {
        float x = static_cast<float>(22 * i + jscrw / 2 - 88);
        if (OKRA_Set.At(fset) == i) {
            Text(x, static_cast<float>(fy + 2), String("#"), 1, 1, 0, 0);
        } else {
            Text(x, static_cast<float>(fy - 2 * i + 2), String("."), 1, 1, 0, 0);
        }
        int pointer = kdis.At(kPointerLatch);
        if (Selected(foption) && pointer != 1 && MouseIn_Centered(x - 6, static_cast<float>(fy), 22, 46)) {
            kdis.At(kPointerLatch) = -2;
            if (OKRA_Set.At(fset) != i) {
                OKRA_Set.At(fset) = i;
                PlaySFX(98, -1, 1, 0);
            }
        }
    }
}

void CornerMarks() {
    SetCol(255, 255, 255, 1);
    float w = static_cast<float>(jscrw), h = static_cast<float>(jscrh);
    for (float x : {0.0f, w - 64}) {
        for (float y : {0.0f, h - 24}) Rect(x, y, 64, 24, 0, 0);
    }
    for (float x : {0.0f, w - 24}) {
        for (float y : {0.0f, h - 64}) Rect(x, y, 24, 64, 0, 0);
    }
}

// Moves the scroll offset an eighth of the way to its target, at least one unit so that it arrives.
void EaseOptionsScroll() {
    int diff = Pos(kScrollTarget) - Pos(kScroll);
    int step = diff / 8;
    if (step == 0 && diff != 0) step = diff > 0 ? 1 : -1;
    Pos(kScroll) += step;
    if (Pos(kScrollTarget) > 128) Pos(kScrollTarget) = 128;
    Pos(kScrollTarget) += Pos(kScrollSpeed);
    int v = Pos(kScrollSpeed);
    v = v < -8 ? -8 : (v > 8 ? 8 : v);
    Pos(kScrollSpeed) = static_cast<int>(v > 0 ? v - 0.9f : (v < 0 ? v + 0.9f : 0.0f));
}

void ReleaseLatches() {
    if (!PlayKey(10, -2) && !PlayKey(11, -2)) kdis.At(kActionLatch) = 0;
    if (!PlayKey(3, -2) && !PlayKey(5, -2)) kdis.At(kSideLatch) = 0;
    if (!PlayKey(0, -2) && !PlayKey(8, -2)) kdis.At(kUpDownLatch) = 0;
    if (mdAll == 0) {
        kdis.At(kTapLatch) = 0;
        kdis.At(kPointerLatch) = 0;
    }
    if (!PlayKey(12, -2) && !PlayKey(20, -2)) kdis.At(kBackLatch) = 0;
}

void Navigate(int rows) {
    if (kdis.At(kUpDownLatch) != 0) return;
    int step = 0;
    if (PlayKey(0, -2) && Pos(kSelected) > 0) {
        step = -1;
    } else if (PlayKey(8, -2) && Pos(kSelected) < rows - 1) {
        step = 1;
    }
    if (step == 0) return;
    Pos(kSelected) += step;
    kdis.At(kUpDownLatch) = 1;
    kdis.At(kDraggedLatch) = 0;
    PlaySFX(98, -1, 1, 0);
}

void Leave() {
    LockKeys();
    OKRA_OptCred = 0;
    PlaySFX(99, -1, 1, 0);
}

}  // namespace

void InitOptions() {
    OKRA_MenuPos = Array<int>(kMenuSlots);
    OKRA_OptCred = 0;
}

void ScreenBackdrop(int lit) {
    int t = Millisecs() / 64;
    if (lit == 0) {
        BGRot(static_cast<float>(t), 1, 0.4f);
    } else {
        BGRot(static_cast<float>(t), 0.3f, 1.5f);
    }
    int s = t % 64;
    if (s < 0) s += 64;
    SetCol(255, 255, 255, 0.2f);
    for (int i = -1; i <= 14; ++i) {
        for (int j = 0; j <= 14; ++j)
            DrawImg(81, static_cast<float>(64 * i + s), static_cast<float>(64 * j - s), 48);
    }
    ResetDraw();
}

void Goto(int fn, int ft) {
    DBG_FRAME("okra.Goto", fn, ft);
    OKRA_GameMode = fn;
    if (ft >= 0) OKRA_GameType = ft;
}

int Option(int fy, int fset, int foption, int ficon, String ftxt, int flow, int fhigh, int ver) {
    DBG_FRAME("okra.Option", fy, fset, foption, ficon, ftxt, flow, fhigh, ver);
    int x0 = jscrw / 2 - 210;
    bool selected = Selected(foption);
    if (selected && kdis.At(kDraggedLatch) == 0) {
        if (fy <= 63) Pos(kScrollTarget) += 16;
        if (fy > jscrh - 64) Pos(kScrollTarget) -= 16;
    }
    if (fy < -96 || fy > jscrh + 96) return 0;

    Ink(foption % 9 + 1, selected ? 1.25f : 0.6f);
    Alpha(selected ? 0.75f : 0.5f);
    Rect(static_cast<float>(x0), static_cast<float>(fy - 34), 420, 68, 0, 0);
    if (MouseIn(static_cast<float>(x0), static_cast<float>(fy - 34), 420, 68) &&
        kdis.At(kPointerLatch) == 0) {
        kdis.At(kDraggedLatch) = 0;
        if (!selected) {
            Pos(kSelected) = foption;
            kdis.At(kTapLatch) = 1;
            kdis.At(kPointerLatch) = 1;
            PlaySFX(98, -1, 1, 0);
        }
    }

    SetCol(0, 0, 0, 0.5f);
    Rect(static_cast<float>(x0 + 1), static_cast<float>(fy - 33), 66, 66, 0, 0);
    SetCol(255, 255, 255, 1);
    DrawImg(81, static_cast<float>(x0 + 33), static_cast<float>(fy), ficon);
    SetSize(0.5f);
    Text(static_cast<float>(x0 + 4), static_cast<float>(fy - 44), ftxt, 0, 1, 0, 0);
    SetSize(1);

    if (flow == 0 && fhigh == 1) TwoStateRow(fy, fset, foption, ver);
    if (flow == 0 && fhigh > 1) SliderRow(fy, fset, foption, flow, fhigh);

    if (!Selected(foption)) return 0;
    int& value = OKRA_Set.At(fset);
    if (kdis.At(kSideLatch) == 0 && PlayKey(3, -2)) {
        value -= 1;
        kdis.At(kSideLatch) = 1;
        PlaySFX(98, -1, 1, 0);
    }
    if (kdis.At(kSideLatch) == 0 && PlayKey(5, -2)) {
        value += 1;
        kdis.At(kSideLatch) = 1;
        PlaySFX(98, -1, 1, 0);
    }
    value = value < flow ? flow : (value > fhigh ? fhigh : value);
    if (kdis.At(kActionLatch) == 0 && (PlayKey(10, -2) || PlayKey(11, -2))) {
        value = value == flow ? fhigh : flow;
        PlaySFX(99, -1, 1, 0);
        LockKeys();
        return 1;
    }
    if (foption == 0 && kdis.At(kPointerLatch) == 0 &&
        MouseIn(64, static_cast<float>(fy - 34), static_cast<float>(jscrw - 128), 68)) {
        return 1;
    }
    return 0;
}

void Options(int lit) {
    DBG_FRAME("okra.Options", lit);
    ScreenBackdrop(lit);
    int offset = Pos(kScroll);
    EaseOptionsScroll();

    int n = 0;
    auto row = [&](const Row& r) {
        int foption = n++;
        return Option(kRowHeight * foption + offset, r.slot, foption, r.icon, String(r.label), r.low, r.high,
                      r.ver);
    };
    if (row(kBack)) {
        Leave();
        Pos(kSelected) = 0;
        Save();
    }
    if (isOuya == 1) {
        row(kOverscan);
        if (Selected(n - 1)) CornerMarks();
    }
    if (row(kFullscreen)) FullscreenFlip();
    for (const Row& r : kSettingRows) row(r);
    OKRA_ScreenshotMode = OKRA_Set.At(23);
    OKRA_DebugMode = OKRA_Set.At(22);

    if (kRowHeight * n + offset < jscrh / 2) Pos(kScrollTarget) += 8;
    int pointer = kdis.At(kPointerLatch);
    if (mdAll > 0 && (pointer == 0 || pointer == -1)) {
        kdis.At(kPointerLatch) = -1;
        Pos(kScrollSpeed) = static_cast<int>(Pos(kScrollSpeed) + 2.0f * msy);
        if (Pos(kScrollSpeed) > 3 || Pos(kScrollSpeed) < -3) kdis.At(kDraggedLatch) = 1;
    }
    ReleaseLatches();
    Navigate(n);
    if (kdis.At(kBackLatch) == 0 && (PlayKey(12, -2) || PlayKey(20, -2))) {
        Leave();
        kdis.At(kDraggedLatch) = 0;
        Save();
    }
}

}  // namespace okra
