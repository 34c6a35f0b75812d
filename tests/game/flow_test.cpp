// The game's flow through the headless host: start-up, the loading screen and its assets, the modes
// from the menu into a run and back, the board insertion of a finished run, the online send rule and
// the overlay screens that replace the menu.
#include <GLFW/glfw3.h>
#include <unistd.h>

#include <array>

#include "game/layout.h"
#include "okra/okra.h"
#include "plinth/asyncevent.h"
#include "tests/game/game_fixture.h"
#include "tests/support/child.h"

namespace {

using namespace okra;
using Flow = GameTest;

// Slots and frame geometry of every image the loading screen loads.
struct LoadedImage {
    // Index into OKRA_Img.
    int slot;
    // Compared with the image's Width(), Height() and Frames().
    int width, height, frames;
};
// Slot 95, 32 by 32 with 1024 frames, holds the logo pieces that the loading screen lays out in a
// 32 by 32 grid.
constexpr LoadedImage kLoadedImages[] = {
    {95, 32, 32, 1024}, {96, 1024, 1024, 1}, {70, 32, 32, 16}, {71, 32, 32, 16},   {72, 32, 32, 16},
    {73, 32, 32, 16},   {74, 32, 32, 16},    {67, 64, 64, 64}, {90, 128, 128, 16}, {91, 256, 256, 4},
    {69, 1024, 512, 1}, {68, 1024, 1024, 4}, {81, 68, 68, 49}, {82, 256, 256, 1},  {1, 20, 20, 36},
    {2, 20, 20, 36},    {3, 36, 36, 49},
};
// Indexes into OKRA_SFX. Each is checked only for being loaded.
constexpr int kLoadedSounds[] = {95, 96, 98, 99, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16};

// Start alone runs start-up with no update yet. OKRA_Loader at 1 is the first loading stage.
TEST_F(Flow, StartUpConfiguresTheFrameworkAndStartsLoading) {
    host.Start();
    EXPECT_EQ(OKRA_GameNum, 545);
    EXPECT_EQ(OKRA_AllowName, 1);
    EXPECT_EQ(OKRA_Levels, 3);
    EXPECT_EQ(HasQuit, 1);
    EXPECT_EQ(lumen::app::UpdateRate(), 60);
    EXPECT_EQ(OKRA_Loader, 1);
    EXPECT_EQ(OKRA_GameMode, kModeMenu);
    EXPECT_EQ(OKRA_MenuPos.At(0), 1);
    EXPECT_EQ(OKRA_MenuPos.At(2), 1) << "Normal is highlighted first";
    EXPECT_EQ(OKRA_Creds, 13 * 5) << "the default credits and one blank record";
    EXPECT_EQ(kdis.At(0), 1) << "keys are latched";
    EXPECT_EQ(OKRA_CanSend, 1) << "no name yet, so nothing was sent";
}

// Over 60 updates OKRA_Loader counts from 1 to 61. The 61st update sets it to 0 and runs the menu
// in that same update, which moves OKRA_MenuPos.At(10) from -64 to -60.
TEST_F(Flow, LoadingTakes61UpdatesAndTheMenuRunsInTheLast) {
    host.Start();
    Updates(60);
    EXPECT_EQ(OKRA_Loader, 61);
    EXPECT_EQ(OKRA_MenuPos.At(10), -64) << "the menu has not run yet";
    Updates(1);
    EXPECT_EQ(OKRA_Loader, 0);
    EXPECT_EQ(OKRA_MenuPos.At(10), -60) << "the menu ran in the update that ended loading";
    int backdrop = 0;
    for (const DrawRecord& r : DrawList()) backdrop += r.kind == kKindImage && r.image == 68;
    EXPECT_EQ(backdrop, 3);
}

TEST_F(Flow, EveryStageLoadsItsAssetFromTheDataFolder) {
    StartAndLoad();
    EXPECT_EQ(OKRA_Font, kFontSlot);
    ASSERT_NE(OKRA_Img.At(kFontSlot).get(), nullptr) << "the font strip";
    EXPECT_EQ(OKRA_Set.At(kSetLoaded), 1);
    for (const LoadedImage& want : kLoadedImages) {
        lumen::graphics::Image* image = OKRA_Img.At(want.slot);
        ASSERT_NE(image, nullptr) << "image slot " << want.slot;
        EXPECT_EQ(image->Width(), want.width) << "image slot " << want.slot;
        EXPECT_EQ(image->Height(), want.height) << "image slot " << want.slot;
        EXPECT_EQ(image->Frames(), want.frames) << "image slot " << want.slot;
    }
    // Sounds are checked only for being non-null.
    for (int sound : kLoadedSounds) EXPECT_NE(OKRA_SFX.At(sound).get(), nullptr) << "sound " << sound;
}

// The loading screen as drawn by the update that left OKRA_Loader at `loader`.
std::vector<DrawRecord> LogoPieces(const std::vector<DrawRecord>& list) {
    std::vector<DrawRecord> pieces;
    for (const DrawRecord& r : list) {
        // Only slot 95 draws are kept, in drawing order, which the tests index as x * 32 + y.
        if (r.kind == kKindImage && r.image == 95) pieces.push_back(r);
    }
    return pieces;
}

TEST_F(Flow, TheLogoPiecesFallIntoPlaceLowerLeftFirstBesideTheDots) {
    host.Start();
    Updates(24);  // the drawing of the 24th update sees OKRA_Loader 25
    ASSERT_EQ(OKRA_Loader, 25);
    std::vector<DrawRecord> list = DrawList();
    std::vector<DrawRecord> pieces = LogoPieces(list);
    ASSERT_EQ(pieces.size(), 1024u);
    // 239.85 is 15 * 15.99, so piece column 15 lands at x = 400, the middle of the 800-wide
    // screen. cy works out to 60.15.
    float cx = 800 / 2 - 239.85f, cy = 600 / 2 - 239.85f;
    // The pieces are drawn column by column, but piece(0, 31) has frame 31 * 32, so frames are
    // numbered row by row.
    auto piece = [&](int x, int y) { return pieces[x * 32 + y]; };
    EXPECT_EQ(piece(0, 31).frame, 31 * 32);
    EXPECT_FLOAT_EQ(piece(0, 31).y, 31 * 15.99f + cy) << "the lower-left piece has landed";
    // cy - 200 is -139.85, above the top of the screen.
    EXPECT_LT(piece(31, 0).y, cy - 200) << "the upper-right piece is still falling";
    EXPECT_EQ(GameTest::Spelled(list), "..Loading..") << "25 mod 4 + 1 = 2 dots a side";

    // 35 more updates bring OKRA_Loader to 60, by which point every piece sits at its grid spot.
    Updates(35);
    ASSERT_EQ(OKRA_Loader, 60);
    pieces = LogoPieces(DrawList());
    ASSERT_EQ(pieces.size(), 1024u);
    for (int x = 0; x < 32; ++x) {
        for (int y = 0; y < 32; ++y) {
            EXPECT_FLOAT_EQ(piece(x, y).x, x * 15.99f + cx);
            EXPECT_FLOAT_EQ(piece(x, y).y, y * 15.99f + cy);
        }
    }
}

TEST_F(Flow, ARunStartsFromTheDifficultyMenuAndEndsBackInTheMenuWithItsScore) {
    StartAndLoad();
    Tap(GLFW_KEY_ENTER);  // "Start Game"
    ASSERT_EQ(OKRA_MenuPos.At(0), 2);
    Tap(GLFW_KEY_ENTER);  // "Normal"
    EXPECT_EQ(OKRA_GameType, 2);
    EXPECT_EQ(OKRA_GameMode, kModePlaying) << "the run started in the next update";
    EXPECT_EQ(plr.At(layout::kHealth), 10);
    EXPECT_EQ(OKRA_LastTune, String("knot"));
    EXPECT_EQ(OKRA_MusicPlaying, 1);

    // The score is set directly so the board check has a known value.
    plr.At(layout::kScore) = 345;
    EndGame(2);
    int updates = 0;
    while (OKRA_GameMode != kModeMenu && updates < 200) Updates(1), ++updates;
    EXPECT_EQ(updates, 90) << "the overlay's count reaches 90, then the next update records the run";
    // A board starts at 20 times the game type. Best scores sit at +0..4, the last runs at +5..9
    // and award counts at +10..14. So type 2 puts 345 at 40 as a best and at 45 as the latest run.
    EXPECT_EQ(OKRA_Score.At(40), 345);
    EXPECT_EQ(OKRA_Score.At(45), 345);
    EXPECT_EQ(OKRA_LastPlay, 2);
    EXPECT_EQ(OKRA_LastRank, 0);
    EXPECT_EQ(OKRA_Set.At(kSetGamesFinished), 1);
    EXPECT_EQ(OKRA_MusicPlaying, 0);
    EXPECT_GT(OKRA_EndofGame, 0) << "the overlay finishes over the menu";
    // 80 more updates let the overlay finish and the menu slide in to 140.
    Updates(80);
    EXPECT_EQ(OKRA_EndofGame, 0);
    EXPECT_EQ(OKRA_MenuPos.At(10), 140) << "the menu slid in again";
}

// rank is the place index the run takes, or -1 when it stays off the board. best and bestAwards
// are the board expected afterwards.
struct Insertion {
    const char* name;
    int score, awards;
    int rank;
    std::array<int, 5> best, bestAwards;
};

TEST_F(Flow, AFinishedRunTakesItsPlaceOnTheBoard) {
    const std::array<int, 5> best = {900, 700, 500, 300, 100}, awards = {9, 7, 5, 3, 1};
    const Insertion cases[] = {
        {"middle", 600, 6, 2, {900, 700, 600, 500, 300}, {9, 7, 6, 5, 3}},
        {"new best", 1000, 10, 0, {1000, 900, 700, 500, 300}, {10, 9, 7, 5, 3}},
        {"tie with the best goes below it", 900, 4, 1, {900, 900, 700, 500, 300}, {9, 4, 7, 5, 3}},
        {"fifth place", 101, 2, 4, {900, 700, 500, 300, 101}, {9, 7, 5, 3, 2}},
        {"tie with the fifth stays out", 100, 2, -1, best, awards},
        {"below the board", 50, 2, -1, best, awards},
    };
    host.Start();
    for (const Insertion& c : cases) {
        SCOPED_TRACE(c.name);
        // Game type 3 uses board indexes 60..74.
        OKRA_GameType = 3;
        for (int t = 0; t < 5; ++t) {
            OKRA_Score.At(60 + t) = best[t];
            // The distinct last runs 11..55 make the shift visible: the new score enters at 65 and
            // 55 drops off.
            OKRA_Score.At(60 + 5 + t) = 11 * (t + 1);  // the last runs
            OKRA_Score.At(60 + 10 + t) = awards[t];
        }
        plr.At(layout::kScore) = static_cast<float>(c.score);
        plr.At(layout::kAwards) = static_cast<float>(c.awards);
        // GotoMenu records the run directly, with no update in between.
        game->GotoMenu();
        EXPECT_EQ(OKRA_LastRank, c.rank);
        EXPECT_EQ(OKRA_LastPlay, 3);
        for (int t = 0; t < 5; ++t) {
            EXPECT_EQ(OKRA_Score.At(60 + t), c.best[t]) << "place " << t;
            EXPECT_EQ(OKRA_Score.At(70 + t), c.bestAwards[t]) << "award count of place " << t;
        }
        std::array<int, 5> recent = {c.score, 11, 22, 33, 44};
        for (int t = 0; t < 5; ++t) EXPECT_EQ(OKRA_Score.At(65 + t), recent[t]) << "last run " << t;
        EXPECT_EQ(OKRA_Score.At(40), 0) << "other boards are untouched";
    }
    // Each of the six GotoMenu calls counts as a finished game, including the two that missed the
    // board.
    EXPECT_EQ(OKRA_Set.At(kSetGamesFinished), 6);
    EXPECT_EQ(OKRA_GameMode, kModeMenu);
}

TEST_F(Flow, TheRecordedRunIsSavedAndLoadedAgain) {
    host.Start();
    OKRA_GameType = 1;
    plr.At(layout::kScore) = 4321;
    plr.At(layout::kAwards) = 12;
    game->GotoMenu();
    // The board is zeroed before loading, so the values checked next can only come from the save.
    for (int i = 0; i < 100; ++i) OKRA_Score.At(i) = 0;
    Load();
    EXPECT_EQ(OKRA_Score.At(20), 4321);
    EXPECT_EQ(OKRA_Score.At(30), 12);
    EXPECT_EQ(OKRA_Set.At(kSetGamesFinished), 1);
}

// Sets the player's name to `name` (characters as font frames).
void EnterTheName(const std::string& name) {
    for (int i = 0; i < 16; ++i) {
        // Font frames are character codes minus 32. Padding with frame 0 fills the rest with
        // blanks, code 32.
        OKRA_Username.At(i) = i < static_cast<int>(name.size()) ? name[i] - 32 : 0;
    }
}

// Waits for the request in flight to complete; the game's update would deliver it the same way.
void AwaitCompletion() {
    // Up to 500 tries 10 ms apart, about five seconds. The loop stops once OKRA_CanSend is back at
    // 1.
    for (int i = 0; i < 500 && OKRA_CanSend == 0; ++i) {
        plinth::UpdateAsyncEvents();
        usleep(10000);
    }
}

// Per the cases, a run is sent when finishedBefore is 0, 5 or 10, or when it beats the best.
// Sending "Name" counts as no name entered, and such a run is never sent.
TEST_F(Flow, FinishedRunsAreSentFirstEveryFifthAndOnANewBest) {
    struct Case {
        const char* name;
        int finishedBefore;
        int score;  // against a best of 500
        bool named;
        bool sends;
    };
    const Case cases[] = {
        {"the first finished run", 0, 100, true, true},  {"the second", 1, 100, true, false},
        {"the sixth", 5, 100, true, true},               {"the eleventh", 10, 100, true, true},
        {"the fifth", 4, 100, true, false},              {"a new best", 3, 600, true, true},
        {"second place is no reason", 3, 400, true, false}, {"no name entered", 0, 600, false, false},
    };
    String server = ScoreServer;
    ScoreServer = String("http://127.0.0.1:1");  // nothing listens there: the request fails at once
    host.Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnterTheName(c.named ? "Sender" : "Name");
        OKRA_GameType = 1;
        // The best of 500 sits at index 20, game type 1's board.
        OKRA_Score.At(20) = 500;
        OKRA_Set.At(kSetGamesFinished) = c.finishedBefore;
        OKRA_WebQueue = 0;
        plr.At(layout::kScore) = static_cast<float>(c.score);
        game->GotoMenu();
        // A send queues one request and clears OKRA_CanSend until that request completes.
        EXPECT_EQ(OKRA_WebQueue, c.sends ? 1 : 0);
        EXPECT_EQ(OKRA_CanSend, c.sends ? 0 : 1);
        AwaitCompletion();
        // The failed request still completes and re-enables sending for the next case.
        EXPECT_EQ(OKRA_CanSend, 1);
    }
    // Restored so that later tests see the original server.
    ScoreServer = server;
}

TEST_F(Flow, OverlayScreensStopTheMenuTheRunEndAndTheOverlayUnderneath) {
    StartAndLoad();
    Updates(50);
    // Zero is set so that any menu update would visibly move the position.
    OKRA_MenuPos.At(10) = 0;
    // OKRA_EndofGame at 5 stands for a game-over overlay already in progress.
    OKRA_OptCred = 2;  // credits
    OKRA_EndofGame = 5;
    Updates(3);
    EXPECT_EQ(OKRA_MenuPos.At(10), 0) << "the main menu did not run";
    EXPECT_EQ(OKRA_EndofGame, 5) << "the game-over overlay did not advance";
    for (const DrawRecord& r : DrawList()) EXPECT_NE(r.image, 68) << "no menu backdrop";

    OKRA_GameMode = kModeToMenu;
    Updates(2);
    EXPECT_EQ(OKRA_GameMode, kModeToMenu) << "the run is not recorded while the credits are up";
    // The position went back to -64, the value it holds before loading ends.
    EXPECT_EQ(OKRA_MenuPos.At(10), -64);
    OKRA_OptCred = 0;
    Updates(1);
    EXPECT_EQ(OKRA_GameMode, kModeMenu);
    EXPECT_EQ(OKRA_Set.At(kSetGamesFinished), 1);
    // Once the credits close, one update records the run and also steps the overlay from 5 to 6.
    EXPECT_EQ(OKRA_EndofGame, 6);
}

// Losing and regaining focus, with an update each time, resets OKRA_CanSend to 1.
TEST_F(Flow, ResumingAllowsSendingAgain) {
    StartAndLoad();
    OKRA_CanSend = 0;
    host.SetFocus(false);
    Updates(1);
    host.SetFocus(true);
    Updates(1);
    EXPECT_EQ(OKRA_CanSend, 1);
}

TEST_F(Flow, QuitEndsTheProgramQuietly) {
    StartAndLoad();
    // This runs in a child process because quitting ends the process. Four downs from entry 0
    // reach entry 4, where Enter quits. Exit code 0 and empty output show that the Print after it
    // never ran.
    ChildResult ended = RunChild([&] {
        for (int i = 0; i < 4; ++i) Tap(GLFW_KEY_DOWN);
        ASSERT_EQ(OKRA_MenuPos.At(1), 4);
        Tap(GLFW_KEY_ENTER);
        Print(String("still running"));
    });
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(ended.out, "");
}

}  // namespace
