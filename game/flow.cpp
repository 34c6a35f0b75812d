// The game's flow: start-up, the per-update dispatch over okra's game mode and overlay screens, the
// 61-update progressive loading screen, and the two transitions into a run and back to the menu.
// The flow's state is okra's (OKRA_Loader, OKRA_GameMode, OKRA_OptCred, OKRA_EndofGame, ...).
#include "game/mygame.h"

#include <string>

#include "game/layout.h"
#include "okra/okra.h"
#include "exchange/scorecode.h"
#include "plinth/asyncevent.h"

using namespace okra;

namespace {

constexpr int kGameNumber = 545;
constexpr int kBullets = 512;          // floats of MyGame::bul
constexpr int kLastStage = 60;         // the stage after which loading ends
constexpr const char* kTune = "knot";  // the tune of every run
constexpr int kBlankCredit = -37171;   // AddCredit: append at the end

// Images of the loading table: slot, name, frame width and height, frame count.
struct ImageStage {
    int stage, slot;
    const char* name;
    int width, height, frames;
};
constexpr ImageStage kImageStages[] = {
    {2, 95, "OKRALogo", 32, 32, 1024},       {30, 96, "OKRALogo", 1024, 1024, 1},
    {31, 70, "part-shapefull", 32, 32, 16},  {32, 71, "parts_shape", 32, 32, 16},
    {33, 72, "parts_smoke", 32, 32, 16},     {34, 73, "parts_cluster", 32, 32, 16},
    {35, 74, "parts_stars", 32, 32, 16},     {36, 67, "BadgesA", 64, 64, 64},
    {37, 90, "icons", 128, 128, 16},         {38, 91, "circle", 256, 256, 4},
    {39, 69, "logo", 1024, 512, 1},          {40, 68, "menu", 1024, 1024, 4},
    {41, 81, "options", 68, 68, 49},         {42, 82, "scoreboard", 256, 256, 1},
    {43, 1, "gfx", 20, 20, 36},              {44, 2, "tiles", 20, 20, 36},
    {45, 3, "nme", 36, 36, 49},
};
// Sounds loaded by a stage (besides the stages' images).
struct SoundStage {
    int stage, sound;
};
constexpr SoundStage kSoundStages[] = {
    {1, 96},  {2, 96},  {30, 98}, {31, 99}, {32, 95}, {46, 1},  {47, 2},  {48, 3},  {49, 4},
    {50, 11}, {51, 12}, {52, 13}, {53, 14}, {54, 15}, {55, 16}, {56, 5},  {57, 6},  {58, 7}, {59, 8},
};

// The logo of the loading screen: 32 x 32 pieces of image 95, each dropping in from above.
void DrawFallingLogo() {
    DBG_FRAME("DrawFallingLogo");
    float cx = jscrw / 2 - 239.85f;
    float cy = jscrh / 2 - 239.85f;
    SetSize(0.5f);
    for (int x = 0; x <= 31; ++x) {
        for (int y = 0; y <= 31; ++y) {
            float u = 30 - (y - 0.3f * x) / 4 - OKRA_Loader;
            if (u < 0) u = 0;
            u = 5 * u * u;
            DrawImg(95, x * 15.99f + cx, y * 15.99f + cy - u, y * 32 + x);
        }
    }
}

}  // namespace

MyGame::MyGame() : bul(kBullets) {}

void MyGame::mark() {
    App::mark();
    gc_mark_q(get_req);
    gc_mark_q(bul);
}

void MyGame::OnCreate() {
    DBG_FRAME("MyGame.OnCreate", this);
    SetGameNumber(kGameNumber);
    SetKeyword(String(std::string(scorecode::kKeyword).c_str()));
    AllowName(1);
    OpenGameCenter(0, String("cratecrawl.scores"));
    OKRA_Levels = 3;
    ShowQuitButton(0);
    SetOUYA(0);
    AllowMouseAnalogue(1);
    MixControls(1);
    HasQuit = 1;
    lumen::app::SetUpdateRate(60);
    SetCLSCol(0, 0, 0, 1);
    ResetDraw();
    OKRA_Loader = 1;
    OKRA_GameMode = kModeMenu;
    Load();
    LockKeys();
    OKRA_MenuPos.At(0) = 1;
    OKRA_MenuPos.At(2) = 1;
    OKRA_MenuPos.At(5) = jscrw - 32;
    OKRA_OptCred = 0;
    FlushGame(1, 1, 1);
    DefaultCredits();
    AddCredit(String(), String(), String(), String(), String(), kBlankCredit);
    for (int i = 0; i <= 9; ++i) Joy_Disable.At(i) = 0;
    SendScores(0);
    OKRA_ForceSend = 0;
}

void MyGame::OnUpdate() {
    DBG_FRAME("MyGame.OnUpdate", this);
    Sprtup = 0;
    ResetDraw();
    UpdateWorld();
    if (OKRA_Loader > 0) LoadScreen();
    if (OKRA_Loader == 0) {
        if (OKRA_GameMode != kModeMenu) OKRA_MenuPos.At(10) = -64;
        if (OKRA_OptCred == 0) {
            switch (OKRA_GameMode) {
                case kModeMenu: MainMenu(); break;
                case kModeToMenu: GotoMenu(); break;
                case kModePlaying:
                    if (OKRA_EndofGame > 0) OKRA_Paused = 0;
                    if (OKRA_Paused == 0) Game();
                    InGame();
                    break;
                case kModeToGame: GotoGame(); break;
                default: break;
            }
            if (OKRA_EndofGame > 0) GameOver();
        }
        // One after another: a screen that closes or opens another hands over within this update.
        if (OKRA_OptCred == 1) Options(0);
        if (OKRA_OptCred == 2) Credits(0);
        if (OKRA_OptCred == 3) EnterName(0);
    }
    Buffer();
    if (OKRA_ForceSend == 1) {
        OKRA_CanSend = 1;
        SendScores(0);
        OKRA_ForceSend = 0;
    }
    plinth::UpdateAsyncEvents();
}

void MyGame::OnRender() {
    DBG_FRAME("MyGame.OnRender", this);
    RenderWorld(0);
}

void MyGame::OnResume() {
    DBG_FRAME("MyGame.OnResume", this);
    OKRA_CanSend = 1;
    OpenGameCenter(-1, String());
}

void MyGame::LoadScreen() {
    DBG_FRAME("MyGame.LoadScreen", this);
    int stage = OKRA_Loader;
    if (stage == 1) {
        SetSet(kSetLoaded, 1);
        LoadFont(99, String("bandwidth"));
    }
    if (stage == 5) PlaySFX(96, -1, 1, 0);
    for (const ImageStage& s : kImageStages) {
        if (s.stage == stage) LoadImg(s.slot, String(s.name), s.width, s.height, s.frames);
    }
    for (const SoundStage& s : kSoundStages) {
        if (s.stage == stage) LoadSFX(s.sound, -1);
    }
    // The last stage has no asset of its own: it decodes the run's tune, so a run starts without a wait.
    if (stage == kLastStage) PrefetchTune(String(kTune));
    if (stage > kLastStage) OKRA_Loader = 0;
    if (OKRA_Loader > 0) {
        OKRA_Loader += 1;
        OKRA_MenuPos.At(10) = -64;
    }

    ResetDraw();
    SetCol(180, 160, 120, -100);
    Rect(-128, -128, jscrw + 256, jscrh + 256, 0, 0);
    if (OKRA_Loader > 2) DrawFallingLogo();
    ResetDraw();
    int k = OKRA_Loader % 4 + 1;
    String dots = rstr(String(), k, String("."));
    Text(jscrw / 2, jscrh - 64, dots + String("Loading") + dots, 1, 1, 0, 0);
}

void MyGame::GotoGame() {
    DBG_FRAME("MyGame.GotoGame", this);
    FlushGame(1, 1, 1);
    GetLev();
    plr.At(layout::kScore) = 0;
    plr.At(layout::kHealth) = 10;
    PlayTune(String(kTune), 1);
    Goto(kModePlaying, -1);
}

void MyGame::GotoMenu() {
    DBG_FRAME("MyGame.GotoMenu", this);
    Goto(kModeMenu, -1);
    StopTune();
    LockKeys();
    OKRA_LastRank = -1;
    OKRA_LastPlay = OKRA_GameType;
    int board = OKRA_GameType * kScoreBlock;
    int score = static_cast<int>(plr.At(layout::kScore));
    int placed = -1;
    for (int t = 0; t < kPlaces && placed < 0; ++t) {
        if (plr.At(layout::kScore) > OKRA_Score.At(board + t)) placed = t;  // a tie does not displace
    }
    OKRA_LastRank = placed;
    if (placed >= 0) {
        for (int t = kPlaces - 1; t >= placed + 1; --t) {
            OKRA_Score.At(board + t) = OKRA_Score.At(board + t - 1);
            OKRA_Score.At(board + t + kBestAwards) = OKRA_Score.At(board + t + kBestAwards - 1);
        }
        OKRA_Score.At(board + placed) = score;
        OKRA_Score.At(board + placed + kBestAwards) = static_cast<int>(plr.At(layout::kAwards));
    }
    for (int t = kPlaces - 1; t >= 1; --t) {
        OKRA_Score.At(board + t + kRecentRuns) = OKRA_Score.At(board + t + kRecentRuns - 1);
    }
    OKRA_Score.At(board + kRecentRuns) = score;
    OKRA_Set.At(kSetGamesFinished) += 1;
    if (OKRA_Set.At(kSetGamesFinished) % 5 == 1 || placed == 0) {
        SendScores(0);
        GC_PostScore(OKRA_GameType, OKRA_Score.At(board));
    }
    Save();
}
