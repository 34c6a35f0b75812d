// MyGame: the application class of Crate Crawl, split by concern over flow.cpp (start-up, loading,
// dispatch, run start and end), menus.cpp, online.cpp, level.cpp, paths.cpp, run.cpp (the running
// game's update), hero.cpp and monsters.cpp.
// All game state but these fields lives in okra's globals; everything runs on the main thread.
#pragma once

#include "lumen/app.h"
#include "plinth/httprequest.h"
#include "runtime/vesper.h"

class MyGame : public lumen::app::App, public plinth::IOnHttpRequestComplete {
public:
    MyGame();
    void mark() override;

    // Flow (flow.cpp).
    void OnCreate() override;
    void OnUpdate() override;
    void OnRender() override;
    void OnResume() override;
    void LoadScreen();
    void GotoGame();
    void GotoMenu();

    // Menus (menus.cpp).
    int TBut(float dx, float dy, const String& txt, int is, int gap);
    int Menu_Basic(Array<String> MenuSelections);
    int Menu_A_Plus();
    int MainMenu();
    // The line of controls (move, fire, strafe, pause) in the glyphs of the device last used, centred
    // at height y; drawing only.
    static void ControlsLine(float y, float alpha);

    // Level generation (level.cpp).
    void GetLev();
    void GetLevB();
    void GetLevC();
    void GetLevD();
    void GetLevE();
    int Spawn(int m);
    int SpawnCrate();

    // Movement matrix and path finding (paths.cpp).
    int GetMatrix(int fx, int fy, int p);
    int FindPath(int fx, int fy);

    // The running game's update (run.cpp), the hero with his crates and bullets (hero.cpp) and the
    // monster section (monsters.cpp).
    int Game();
    void DrawCells(int gw, int gh);
    void OpenCrate(int x, int y);
    void MoveHero(int gw, int gh);
    void HeroInput();
    void Bullets();
    void Monsters(int gw, int gh);
    // One update of a step in progress on one axis; monsters land on whole cells (floorCoord).
    static void AdvanceStep(float& offset, float& coord, float speed, bool floorCoord);

    // Online score exchange (online.cpp).
    void SendScores(int special);
    void GetURL(const String& URL, String Send, int RuneSafe);
    void OnHttpRequestComplete(plinth::HttpRequest* req) override;
    void ManageOnline(const String& ftxt);

    Ref<plinth::HttpRequest> get_req;
    int Maker = 0;
    int MaxSpawn = 0;
    int cu = 0;
    int cd = 0;
    int cl = 0;
    int cr = 0;
    int ii = 0;
    int il = 0;
    int ir = 0;
    int iu = 0;
    int id = 0;
    Array<float> bul;
};

// The score server's base address (scheme, host and port) that SendScores talks to: the build setting
// CC_SCORE_SERVER until the command line names another.
extern String ScoreServer;
