// The main menu: the sliding backdrop, the title menu, the difficulty list, the logo and the score boards.
// Keys, joysticks and the pointer drive both menus alike; kdis[0] latches every action until all the
// menu's controls and the pointer are released, so nothing held from an earlier screen acts twice.
#include <algorithm>

#include "game/mygame.h"
#include "okra/okra.h"

using namespace okra;

namespace {

// Controls read for anyone (PlayKey(..., -2)).
constexpr int kUp = kCtlUp, kDown = kCtlDown, kBack = kCtlBack;
constexpr int kAction1 = kCtlButton1, kAction2 = kCtlButton1 + 1, kAction3 = kCtlButton1 + 2;
constexpr int kAnyone = -2;
constexpr int kMove = 98, kConfirm = 99;  // interface sounds

// MenuPos slots.
constexpr int kWhichMenu = 0, kTitleItem = 1, kLevelItem = 2, kLevelOpened = 3, kBands = 5;
constexpr int kBarWide = 10, kListCount = 12, kNextCursor = 47;

// Room kept between texts and what they must clear, in virtual pixels.
constexpr float kEdgeMargin = 8;  // from the screen's side edges
constexpr int kClearance = 4;     // from a picture or another text

// Title-menu items are drawn at size 0.75: their ink reaches 13 above an item's centre.
constexpr float kItemSize = 0.75f, kItemAbove = 13;

// The logo (image 69) is inked 224 above its centre, 204 below, 444 to its left and 472 to its right, at
// size 1; it keeps kLogoMargin from the top edge and from the first title item.
constexpr float kLogoAbove = 224, kLogoBelow = 204, kLogoLeft = 444, kLogoRight = 472, kLogoMargin = 6;

// A board is 256 pixels square at scale 1, its frame reaching 124 from its centre; at rest the boards'
// centres stand kBoardsUp above the bottom where there is room. The corner buttons reach 124 down from
// the top edge. Boards shrink, down to kLeastBoardScale, until their frames fit whole on the screen.
constexpr float kBoardHalf = 124;
constexpr int kBoardsUp = 190;
constexpr int kCornerButtonsReach = 124;
constexpr float kLeastBoardScale = 0.5f, kBoardScaleStep = 0.05f;

int TitleGap() { return OKRA_Orientation == 1 ? 64 : 40; }
int TitleTop() { return jscrh - (HasQuit == 0 ? 4 : 5) * TitleGap(); }
int ListGap() { return OKRA_Orientation == 1 ? 64 : 48; }

// The logo at rest: where it stands as long as it clears the first title item; in a window too short for
// that (a wide one) it rises, and if need be shrinks, into the room between the top edge and that item.
void RestingLogo(float& size, float& y) {
    size = OKRA_Orientation == 0 ? 0.4f : 0.35f;
    y = OKRA_Orientation == 0 ? 128 : 160;
    float bottom = TitleTop() - kItemAbove - kLogoMargin;
    if (y + kLogoBelow * size <= bottom) return;
    float room = bottom - kLogoMargin;
    if (room < (kLogoAbove + kLogoBelow) * size) size = room / (kLogoAbove + kLogoBelow);
    y = bottom - kLogoBelow * size;
}

struct Area {
    float left, top, right, bottom;
    bool Meets(const Area& o) const {
        return left < o.right + kClearance && o.left < right + kClearance && top < o.bottom + kClearance &&
               o.top < bottom + kClearance;
    }
};

// Where the boards rest: their scale, their centres' height and each centre's distance from its side edge.
struct BoardsPlace {
    float scale;
    int y, inset;
    // The frame of the board whose centre is `inset` from the left edge (the online board) or the right.
    Area Frame(bool left) const {
        float half = kBoardHalf * scale, x = left ? inset : jscrw - inset;
        return {x - half, y - half, x + half, y + half};
    }
};

// Whether both frames lie whole on the screen below the corner buttons, clear of the logo and each other.
bool Clear(const BoardsPlace& place, const Area& logo) {
    Area local = place.Frame(false), online = place.Frame(true);
    return local.top >= kCornerButtonsReach + kClearance && local.bottom <= jscrh - kClearance &&
           !local.Meets(logo) && !online.Meets(logo) && !local.Meets(online);
}

// The largest boards whose frames lie whole on the screen, below the corner buttons, clear of the logo
// and of each other: in landscape at the sides, kBoardsUp above the bottom or lower, with the menu's
// column between them; in portrait side by side, half a gap above the column of items.
BoardsPlace RestingBoards() {
    float logoSize, logoY;
    RestingLogo(logoSize, logoY);
    Area logo{jscrw / 2 - kLogoLeft * logoSize, logoY - kLogoAbove * logoSize,
              jscrw / 2 + kLogoRight * logoSize, logoY + kLogoBelow * logoSize};
    BoardsPlace place{};
    for (float s = 1; s >= kLeastBoardScale; s -= kBoardScaleStep) {
        float half = kBoardHalf * s;
        place.scale = s;
        place.inset = static_cast<int>(half) + kClearance;
        int lowest = static_cast<int>(jscrh - kClearance - half);
        if (OKRA_Orientation == 1) {
            place.y =
                static_cast<int>(jscrh - OKRA_MenuPos.At(kListCount) * ListGap() - ListGap() / 2 - half);
        } else {
            place.y = std::min(jscrh - kBoardsUp, lowest);
            if (!Clear(place, logo)) place.y = lowest;
        }
        if (Clear(place, logo)) return place;
    }
    return place;
}

// The menu's column: a quarter across, or in landscape right of the online board's frame when it shows.
float ListX() {
    float x = jscrw * 0.25f;
    if (OKRA_Orientation == 1 || OKRA_OnlineBoard != 1) return x;
    return std::max(x, RestingBoards().Frame(true).right + 2 * kEdgeMargin);
}

bool Held(int control) { return PlayKey(control, kAnyone) != 0; }

String Glyph(char16_t letter) {
    const char16_t text[] = {kButtonEscape, letter, 0};
    return String(text);
}

void Sound(int n) {
    PlaySFX(n, -1, 1, 0);
    LockKeys();
}

}  // namespace

void MyGame::ControlsLine(float y, float alpha) {
    DBG_FRAME("MyGame.ControlsLine", y, alpha);
    if (OKRA_ScreenshotMode) return;
    String line = Glyph(u'F') + String(" Move   ") + Glyph(u'J') + String(" Fire   ") + Glyph(u'K') +
                  String(" Strafe   ") +
                  String(OKRA_LastDevice == kMethodKeyboard ? "Esc Pause" : "Back Pause");
    int method = KeyPadMouse;
    KeyPadMouse = OKRA_LastDevice;  // Text picks key caps or pad buttons by it
    ResetDraw();
    SetCol(255, 255, 255, alpha);
    FitText(static_cast<float>(jscrw / 2), y, line, 0.4f, jscrw - 48.0f);
    ResetDraw();
    KeyPadMouse = method;
}

int MyGame::TBut(float dx, float dy, const String& txt, int is, int gap) {
    DBG_FRAME("MyGame.TBut", this, dx, dy, txt, is, gap);
    int w = Text(dx, dy, is == 1 ? String("> ") + txt : txt, 0, 1, 0, 0);
    return MouseIn(dx, dy - (gap - 8) / 2, w - dx, gap - 8);
}

int MyGame::MainMenu() {
    DBG_FRAME("MyGame.MainMenu", this);
    SetCLSCol(0, 0, 0, 1);
    if (mdAll == 0) kdis.At(9) = 0;
    int BarWide = OKRA_MenuPos.At(kBarWide);
    OKRA_MenuPos.At(kBarWide) += 4;
    if (OKRA_MenuPos.At(kBarWide) > 140) OKRA_MenuPos.At(kBarWide) = 140;

    ResetDraw();
    SetSize(0.85f);
    int o1 = 140 - BarWide, o2 = 120 - BarWide, o3 = 100 - BarWide;
    if (o1 < 0) o1 = 0;
    if (o2 < 0) o2 = 0;
    if (o3 < 0) o3 = 0;
    DrawImg(68, jscrw / 2, jscrh / 2 - 8 * o1, 0);
    DrawImg(68, jscrw / 2 - 8 * o2, jscrh / 2, 2);
    DrawImg(68, jscrw / 2, jscrh / 2 + 8 * o3, 1);

    ResetDraw();
    int t = -1;
    if (OKRA_MenuPos.At(kWhichMenu) == 2) {
        t = Menu_Basic(Array<String>({String("Easy"), String("Normal"), String("Hard")}));
    }
    if (t >= 0) {
        Goto(kModeToGame, t);
        GuessControlMethod();
    }

    ResetDraw();
    SetRot(45);
    int x = static_cast<int>(-2 * OKRA_MenuPos.At(kBands));
    SetCol(100, 100, 0, 0.75f);
    Triangle(x - 124, -128, jscrw + 132 + x, jscrh + 128, x - 124, jscrh + 128);
    SetCol(100, 50, 0, 0.75f);
    Triangle(-128 - x, -128, jscrw + 132 - x, -128, jscrw + 132 - x, jscrh + 128);

    ResetDraw();
    if (OKRA_MenuPos.At(kWhichMenu) == 1) {
        Menu_A_Plus();
        OKRA_MenuPos.At(kBands) -= 32;
    }
    if (OKRA_MenuPos.At(kBands) < 0) OKRA_MenuPos.At(kBands) = 0;
    if (OKRA_MenuPos.At(kBands) > jscrw) OKRA_MenuPos.At(kBands) = jscrw;

    ResetDraw();
    float logoSize, logoY;
    RestingLogo(logoSize, logoY);
    SetSize(logoSize);
    DrawImg(69, jscrw / 2, logoY - 8 * o3, 0);
    SetSize(1);
    DrawImg(90, jscrw - 64, 48, 10);

    // From the bands' position as held this update (0 behind the title menu, jscrw once the difficulty
    // menu is up), so the boards slide in with the bands; each is drawn on its own to rest at its inset.
    int slide = 3 * jscrw - 2 * OKRA_MenuPos.At(kBands);
    BoardsPlace boards = RestingBoards();
    Draw_Scoreboard(slide - boards.inset, boards.y, 0, 0, boards.scale);
    return 0;
}

int MyGame::Menu_A_Plus() {
    DBG_FRAME("MyGame.Menu_A_Plus", this);
    ResetDraw();
    SetSize(kItemSize);
    int gap = TitleGap();
    int t = 3;
    int y = TitleTop();
    String name = String("Name - ") + MyName();
    // A long name in a narrow window moves the column left, so that its item ends inside the screen.
    float x = jscrw * 0.25f;
    float room = jscrw - kEdgeMargin - TextWidth(String("> ") + name.Trim());
    if (room < x) x = room;
    int& item = OKRA_MenuPos.At(kTitleItem);
    int b[5] = {};
    b[0] = TBut(x, y, String("Start Game"), item == 0, gap);
    b[1] = TBut(x, y + gap, name, item == 1, gap);
    b[2] = TBut(x, y + 2 * gap, String("Options"), item == 2, gap);
    b[3] = TBut(x, y + 3 * gap, String("Credits"), item == 3, gap);
    if (HasQuit == 1) {
        t = 4;
        b[4] = TBut(x, y + 4 * gap, String("Quit"), item == 4, gap);
    }

    for (int n = 0; n <= t; ++n) {
        if (b[n] == 1 && item != n && kdis.At(0) == 0) {
            item = n;
            b[n] = 0;
            Sound(kMove);
        }
    }
    if (kdis.At(0) == 0) {
        if (Held(kUp) && item > 0) {
            item -= 1;
            Sound(kMove);
        } else if (Held(kDown) && item < t) {
            item += 1;
            Sound(kMove);
        }
    }
    if (kdis.At(0) == 0 && Held(kAction1)) b[item] = 1;
    if (mdAll == 0 && !Held(kUp) && !Held(kDown) && !Held(kAction1) && !Held(kAction2)) kdis.At(0) = 0;
    ControlsLine(static_cast<float>(jscrh - 11), 0.85f);

    for (int n = 0; n <= t; ++n) {
        if (b[n] != 1 || kdis.At(0) != 0) continue;
        Sound(kConfirm);
        switch (n) {
            case 0:
                OKRA_MenuPos.At(kWhichMenu) = 2;
                OKRA_MenuPos.At(kLevelOpened) = 1;
                break;
            case 1:
                OKRA_OptCred = 3;
                OKRA_MenuPos.At(kNextCursor) = 0;
                break;
            case 2:
                OKRA_OptCred = 1;
                OKRA_MenuPos.At(kNextCursor) = 128;
                break;
            case 3:
                OKRA_OptCred = 2;
                break;
            case 4:
                Error(String());
                break;
        }
    }
    return 0;
}

int MyGame::Menu_Basic(Array<String> MenuSelections) {
    DBG_FRAME("MyGame.Menu_Basic", this, MenuSelections);
    int count = MenuSelections.Length();
    OKRA_Levels = count;
    int Selected = -1;
    OKRA_MenuPos.At(kBands) += 32;
    ResetDraw();
    OKRA_MenuPos.At(kListCount) = count;
    int gap = ListGap();
    int y = jscrh - count * gap;
    float x = ListX();
    int& item = OKRA_MenuPos.At(kLevelItem);
    for (int n = 0; n < count; ++n) {
        int b = TBut(x, y, MenuSelections.At(n), item == n, gap);
        if (item == n && Held(kAction1) && kdis.At(0) == 0) b = 1;
        y += gap;
        if (b == 1 && item != n && kdis.At(0) == 0) {
            item = n;
            Sound(kMove);
        }
        if (b == 1 && item == n && kdis.At(0) == 0) {
            Selected = n + 1;
            Sound(kConfirm);
        }
    }
    if (kdis.At(0) == 0) {
        if (Held(kUp)) {
            item -= 1;
            Sound(kMove);
        } else if (Held(kDown)) {
            item += 1;
            Sound(kMove);
        }
    }
    if (item < 0) item = count - 1;
    if (item > count - 1) item = 0;

    Alpha(0.75f);
    int back = Button(90, 64, 64, 11);
    if (kdis.At(0) == 0 && (back == 1 || Held(kAction2) || Held(kAction3) || Held(kBack))) {
        OKRA_MenuPos.At(kWhichMenu) = 1;
        Sound(kConfirm);
    }
    if (mdAll == 0 && !Held(kUp) && !Held(kDown) && !Held(kAction1) && !Held(kAction2) && !Held(kAction3) &&
        !Held(kBack)) {
        kdis.At(0) = 0;
    }
    return Selected;
}
