// The okra framework's own screens on the real host: options, credits, name entry, the pause screen
// over a small play scene, and the game-over overlay, with a menu between them. Keys 1 to 5 open a
// screen from anywhere (Tab the next one); "--screen NAME" opens one at start. Closing the window ends it.
#include <cstring>

#include "host/glfwgame.h"
#include "lumen/lumen.h"
#include "okra/okra.h"

namespace {

using namespace okra;

constexpr int kKeyTab = 9, kKeyOne = 49;
constexpr const char* kScreens[] = {"options", "credits", "name", "pause", "gameover"};
constexpr int kScreenCount = 5;
constexpr int kTiles = 2;     // image slot of the game's tiles
constexpr int kFloorSet = 6;  // the first floor tile of the first set

class Screens : public lumen::app::App {
public:
    void OnCreate() override {
        DBG_FRAME("Screens.OnCreate", this);
        SetGameNumber(545);
        lumen::app::SetUpdateRate(60);
        SetCLSCol(0, 0, 0, 1);
        ResetDraw();
        Load();
        LockKeys();
        LoadFont(99, String("bandwidth"));
        LoadImg(74, String("parts_stars"), 32, 32, 16);
        LoadImg(81, String("options"), 68, 68, 49);
        LoadImg(82, String("scoreboard"), 256, 256, 1);
        LoadImg(90, String("icons"), 128, 128, 16);
        LoadImg(91, String("circle"), 256, 256, 4);
        LoadImg(kTiles, String("tiles"), 20, 20, 36);
        for (int slot = 95; slot <= 99; ++slot) LoadSFX(slot);
        DefaultCredits();
        AddCredit("", "", "", "", "", -37171);
        OKRA_MenuPos.At(12) = OKRA_Levels;  // every board may be shown
        OKRA_MenuPos.At(2) = 1;
        for (int i = 1; i + 1 < argc; ++i) {
            if (std::strcmp(argv[i], "--screen") != 0) continue;
            for (int n = 0; n < kScreenCount; ++n) {
                if (std::strcmp(argv[i + 1], kScreens[n]) == 0) Open(n);
            }
        }
    }

    void OnUpdate() override {
        DBG_FRAME("Screens.OnUpdate", this);
        Sprtup = 0;
        ResetDraw();
        UpdateWorld();
        for (int n = 0; n < kScreenCount; ++n) {
            if (lumen::input::KeyHit(kKeyOne + n)) Open(n);
        }
        if (lumen::input::KeyHit(kKeyTab)) Open((shown + 1) % kScreenCount);

        if (OKRA_OptCred == 0) {
            if (OKRA_GameMode == 0) Menu();
            if (OKRA_GameMode == 1) Goto(0, -1);
            if (OKRA_GameMode == 10) {
                if (OKRA_EndofGame > 0) OKRA_Paused = 0;
                if (OKRA_Paused == 0) Play();
                InGame();
            }
            if (OKRA_EndofGame > 0) GameOver();
        }
        if (OKRA_OptCred == 1) Options(0);
        if (OKRA_OptCred == 2) Credits(0);
        if (OKRA_OptCred == 3) EnterName(0);
        Buffer();
    }

    void OnRender() override {
        DBG_FRAME("Screens.OnRender", this);
        RenderWorld(0);
    }

private:
    // Every screen starts from the menu's state with the keys latched.
    void Open(int n) {
        DBG_FRAME("Screens.Open", this, n);
        shown = n;
        OKRA_OptCred = 0;
        OKRA_Paused = 0;
        OKRA_EndofGame = 0;
        StopTune();
        Goto(0, 2);
        LockKeys();
        constexpr int kCursorSlot = 47;  // the options screen's scroll target, the name entry's cursor
        if (n == 0) {
            OKRA_OptCred = 1;
            OKRA_MenuPos.At(kCursorSlot) = 128;
        } else if (n == 1) {
            OKRA_OptCred = 2;
        } else if (n == 2) {
            OKRA_OptCred = 3;
            OKRA_MenuPos.At(kCursorSlot) = 0;
        } else {
            OKRA_MenuPos.At(40) = 1;  // "resume" selected, as the framework's update does out of play
            StartRun();
            if (n == 3) {
                OKRA_Paused = 1;
                PauseTune();
            } else {
                EndGame(0);
            }
        }
    }

    void StartRun() {
        FlushGame(0, 1, 0);
        plr.At(50) = 640;
        plr.At(51) = 3;
        PlayTune(String("knot"), 1);
        Goto(10, 2);
    }

    // A floor of the game's tiles, the score creeping up, and the score display.
    void Play() {
        ResetDraw();
        SetSize(2);
        for (int y = 0; y <= jscrh / 40; ++y) {
            for (int x = 0; x <= jscrw / 40; ++x)
                DrawImg(kTiles, x * 40.0f + 20, y * 40.0f + 20, kFloorSet + (x * 7 + y * 3) % 4);
        }
        plr.At(50) += 1;
        ShowScores(1, 1, 0, 0, 0, 0);
    }

    void Menu() {
        SetCLSCol(20, 24, 40, 1);
        ResetDraw();
        SetSize(0.75f);
        Text(jscrw / 2.0f, 48, String("okra screens"), 1, 1, 0, 0);
        SetSize(0.5f);
        const char* lines[] = {"1  Options", "2  Credits", "3  Name", "4  Pause", "5  Game over"};
        for (int n = 0; n < kScreenCount; ++n) Text(64, 120 + 40.0f * n, String(lines[n]), 0, 1, 0, 0);
        Draw_Scoreboard(jscrw - 200.0f, jscrh - 190.0f, 1, 0);
    }

    int shown = 0;
};

}  // namespace

void nxInit() {
    lumen::InitGlobals();
    okra::InitGlobals();
}

int nxMain() {
    new Screens;
    return 0;
}
