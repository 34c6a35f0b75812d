// Watching a run proof in the game: the proof of the Normal run in the end-to-end recording, written by
// the game as it played, is watched again in the same game with the watcher's pause, speed and full
// screen keys; each watch must end in the world the plain watch ends in. Rendered, the banner shows who
// played at which difficulty and the end message shows the score. With WATCH_SHOTS=DIR the checked
// frames are written there as PNGs, to look at by eye.
#include <GLFW/glfw3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/proof.h"
#include "game/proofplay.h"
#include "game/replaygame.h"
#include "game/watching.h"
#include "lumen/lumen.h"
#include "tests/game/game_fixture.h"

using namespace layout;
using namespace okra;

namespace {

// What a run leaves behind that the watcher must not change.
struct World {
    std::vector<float> plr, obj, bul, grid;
    bool operator==(const World&) const = default;
};

class Watching : public GameTest {
protected:
    explicit Watching(NxHeadlessGame::Mode mode = NxHeadlessGame::kScripted) : GameTest(mode) {}
    ~Watching() override { keep = nullptr; }

    // Plays the end-to-end recording in a fresh game to its end, with `proofs` recording its run.
    void PlayRecording(proof::Recorder* proofs = nullptr) {
        std::string error;
        ASSERT_TRUE(session.Play(GAME_REPLAYS "/normal-run.replay", &error)) << error;
        lumen::InitGlobals();
        okra::InitGlobals();
        keep = game = replaying = new replay::ReplayGame(&session, proofs);
        host.Start();
        for (int n = 0; n < 3000 && !session.Finished(); ++n) Updates(1);
        ASSERT_TRUE(session.Finished());
    }
    // The same, keeping its run's proof.
    void RecordProof() {
        recorder.onFinished = [this](const proof::Proof& p) { proofText = proof::Write(p); };
        PlayRecording(&recorder);
        for (int n = 0; n < 600 && proofText.empty(); ++n) Updates(1);  // the run ends after the input
        ASSERT_FALSE(proofText.empty());
        // The watched runs are not proofs of their own, and the window is no longer the recording's.
        replaying->recorder = nullptr;
        replaying->session = &idle;
    }

    // Hands the recorded proof to the game with a fresh watcher; it starts at the next update.
    void Watch() {
        player = std::make_unique<proof::Player>();
        std::string error;
        ASSERT_TRUE(player->Load(proofText, &error)) << error;
        watcher = std::make_unique<watching::Watcher>();
        watcher->Describe(player->proof);
        replaying->player = player.get();
        replaying->watcher = watcher.get();
    }
    // Runs real updates until the watched run is over; how many it took.
    int UntilDone(int limit = 3000) {
        int loops = 0;
        while (!player->Done() && loops < limit) Updates(1), ++loops;
        EXPECT_TRUE(player->Done()) << "not over within " << limit << " updates";
        EXPECT_EQ(player->Problem(), "");
        return loops;
    }
    static World Now(const MyGame* g) {
        return {std::vector<float>(plr.begin(), plr.end()), std::vector<float>(obj.begin(), obj.end()),
                std::vector<float>(g->bul.begin(), g->bul.end()),
                std::vector<float>(grid.begin(), grid.end())};
    }
    // A key held for one update and let go, as a watcher taps it; kPadStart is the first pad's Start.
    static constexpr int kPadStart = -1;
    void Press(int key) {
        if (key != kPadStart) return Tap(key, 1);
        host.SetButton(0, kStartButton, true);
        Updates(1);
        host.SetButton(0, kStartButton, false);
        Updates(1);
    }
    static constexpr int kStartButton = 7;  // on the 14-button pad the framework's slots assume

    replay::Session session, idle;
    proof::Recorder recorder;
    std::string proofText;
    replay::ReplayGame* replaying = nullptr;
    std::unique_ptr<proof::Player> player;
    std::unique_ptr<watching::Watcher> watcher;
    static inline Global<Ref<MyGame>> keep;
};

TEST_F(Watching, EachSpeedRunsItsShareOfTheUpdatesToTheSameEnd) {
    RecordProof();
    Watch();
    UntilDone();
    World end = Now(game);
    long long score = static_cast<long long>(plr.At(kScore));
    EXPECT_EQ(score, player->proof.score);
    EXPECT_GT(score, 0);
    int updates = player->proof.updates;
    struct Case {
        int tabs, speed;
    } cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 1}};
    for (const Case& c : cases) {
        Watch();
        // Tapped before the first watched update, which already runs at the speed they choose.
        for (int t = 0; t < c.tabs; ++t) host.PressKey(GLFW_KEY_TAB), host.ReleaseKey(GLFW_KEY_TAB);
        int loops = UntilDone();
        EXPECT_EQ(watcher->Speed(), c.speed);
        EXPECT_EQ(loops, (updates + c.speed - 1) / c.speed) << c.speed << "x";
        EXPECT_TRUE(Now(game) == end) << c.speed << "x ends in another world";
        EXPECT_EQ(static_cast<long long>(plr.At(kScore)), score) << c.speed << "x";
    }
}

TEST_F(Watching, APausedRunStaysAsItIsAndTheWatchersKeysNeverReachTheGame) {
    RecordProof();
    Watch();
    UntilDone();
    World end = Now(game);

    host.PlugJoystick(0, 5, 14);
    Watch();
    Updates(200);
    ASSERT_TRUE(player->Active());
    struct Case {
        int pauseKey, resumeKey;
    } cases[] = {{GLFW_KEY_P, GLFW_KEY_P},
                 {GLFW_KEY_SPACE, GLFW_KEY_P},
                 {GLFW_KEY_P, GLFW_KEY_SPACE},
                 {kPadStart, kPadStart}};
    for (const Case& c : cases) {
        Press(c.pauseKey);
        ASSERT_TRUE(watcher->Paused());
        World paused = Now(game);
        int at = player->Update();
        for (int n = 0; n < 120; ++n) {
            Updates(1);
            ASSERT_EQ(player->Update(), at) << "a paused watch ran update " << at;
        }
        EXPECT_TRUE(Now(game) == paused);
        EXPECT_TRUE(watcher->Title().find("PAUSED") != std::string::npos) << watcher->Title();
        Press(c.resumeKey);
        EXPECT_FALSE(watcher->Paused());
        EXPECT_GT(player->Update(), at);
        Updates(30);
    }
    // Full screen and back in the middle of the run, held keys included.
    Press(GLFW_KEY_F11);
    EXPECT_EQ(OKRA_Fullscreen, 1);
    EXPECT_EQ(lumen::app::DeviceWidth(), NxHeadlessGame::kDesktop.width);
    EXPECT_EQ(lumen::app::DeviceHeight(), NxHeadlessGame::kDesktop.height);
    Updates(60);
    host.PressKey(GLFW_KEY_SPACE);
    host.PressKey(GLFW_KEY_TAB);
    Updates(1);
    EXPECT_FALSE(lumen::input::KeyDown(NxKey::Space)) << "the update after the watcher's key saw it held";
    EXPECT_EQ(lumen::input::KeyHit(NxKey::Tab), 0);
    host.ReleaseKey(GLFW_KEY_SPACE);
    host.ReleaseKey(GLFW_KEY_TAB);
    Press(GLFW_KEY_SPACE);
    Press(GLFW_KEY_F11);
    EXPECT_EQ(OKRA_Fullscreen, 0);
    UntilDone();
    EXPECT_TRUE(Now(game) == end) << "the watcher's keys changed the run";
}

TEST_F(Watching, TheEndShowsTheScoreAndHandsTheControlsBack) {
    RecordProof();
    Watch();
    Press(GLFW_KEY_TAB);
    Press(GLFW_KEY_TAB);
    UntilDone();
    EXPECT_FALSE(replaying->Watching());
    EXPECT_EQ(watcher->Ending(),
              "End of the run: " + std::to_string(player->proof.score) + " - the controls are yours");
    // The same keys are the player's again: P is typed into the game, not taken, and Enter starts a run.
    host.PressKey(GLFW_KEY_P);
    Updates(1);
    host.ReleaseKey(GLFW_KEY_P);
    EXPECT_TRUE(lumen::input::KeyDown('P'));
    Updates(10);
    if (OKRA_MenuPos.At(0) != 2) Tap(GLFW_KEY_ENTER), Updates(10);
    Tap(GLFW_KEY_ENTER);
    for (int n = 0; n < 100 && OKRA_GameMode != kModePlaying; ++n) Updates(1);
    EXPECT_EQ(OKRA_GameMode, kModePlaying);
}

TEST_F(Watching, ARecordingWatchedPartlyInFullScreenPlaysAsInItsOwnWindow) {
    PlayRecording();
    World end = Now(game);
    std::vector<int> scores(OKRA_Score.begin(), OKRA_Score.end());

    replay::Session again;
    std::string error;
    ASSERT_TRUE(again.Play(GAME_REPLAYS "/normal-run.replay", &error)) << error;
    auto other = std::make_unique<NxHeadlessGame>();
    other->clock = host.clock + 321.5;
    lumen::InitGlobals();
    okra::InitGlobals();
    watching::Watcher w;
    w.DescribeSession();
    auto* watched = new replay::ReplayGame(&again);
    watched->watcher = &w;
    keep = game = watched;
    other->Start();
    auto f11 = [&] {
        other->PressKey(GLFW_KEY_F11);
        other->RunLoops(1);
        other->ReleaseKey(GLFW_KEY_F11);
        other->RunLoops(1);
    };
    // Full screen through the name entry, back in the window, then full screen again to the end.
    other->RunLoops(150);
    f11();
    EXPECT_EQ(lumen::app::DeviceWidth(), NxHeadlessGame::kDesktop.width);
    other->RunLoops(200);
    EXPECT_EQ(lumen::app::DeviceWidth(), NxHeadlessGame::kDesktop.width)
        << "the recording took the window back";
    f11();
    other->RunLoops(2);
    EXPECT_EQ(lumen::app::DeviceWidth(), again.Width());
    other->RunLoops(100);
    f11();
    for (int n = 0; n < 3000 && !again.Finished(); ++n) other->RunLoops(1);
    ASSERT_TRUE(again.Finished());
    EXPECT_TRUE(Now(game) == end) << "full screen changed the recorded run";
    EXPECT_TRUE(std::vector<int>(OKRA_Score.begin(), OKRA_Score.end()) == scores);
    other->RunLoops(1);
    EXPECT_EQ(w.Ending(), "End of the recording - the controls are yours");
    // The player's own F11 now, read by the game, and the window stays as they chose.
    f11();
    other->RunLoops(5);
    EXPECT_EQ(OKRA_Fullscreen, 0);
    EXPECT_NE(lumen::app::DeviceWidth(), NxHeadlessGame::kDesktop.width);
    f11();
    other->RunLoops(5);
    EXPECT_EQ(OKRA_Fullscreen, 1);
    EXPECT_EQ(lumen::app::DeviceWidth(), NxHeadlessGame::kDesktop.width);
}

TEST(WatcherText, TheBannerNamesThePlayerAndDifficultyOrSaysItIsARecording) {
    struct Case {
        std::string name;
        int difficulty;
        const char* title;
    } cases[] = {{"Obme", 1, "Watching Obme - Normal   1x"},
                 {"A b", 2, "Watching A b - Hard   1x"},
                 {"", 0, "Watching an unnamed player - Easy   1x"}};
    for (const Case& c : cases) {
        proof::Header run;
        run.name = c.name, run.difficulty = c.difficulty;
        watching::Watcher w;
        w.Describe(run);
        EXPECT_EQ(w.Title(), c.title);
    }
    watching::Watcher session;
    session.DescribeSession();
    EXPECT_EQ(session.Title(), "Watching Recorded session   1x");
}

class WatchingOnScreen : public Watching {
protected:
    WatchingOnScreen() : Watching(NxHeadlessGame::kRendered) {}

    // Pixels of the banner's colour in the rows from `top` to `bottom`, across the whole frame.
    static int Inked(const NxFrame& f, int top, int bottom, bool (*is)(uint32_t)) {
        int n = 0;
        for (int y = top; y < bottom && y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) n += is(f.At(x, y)) ? 1 : 0;
        }
        return n;
    }
    static bool Gold(uint32_t p) {
        int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        return r > 200 && g > 150 && g < 235 && b < 120;
    }
    void Shoot(const NxFrame& f, const std::string& name) {
        if (const char* dir = std::getenv("WATCH_SHOTS")) {
            f.SavePng(std::string(dir) + "/" + name + "-" + std::to_string(f.width) + "x" +
                      std::to_string(f.height) + ".png");
        }
    }
};

TEST_F(WatchingOnScreen, TheBannerAndTheEndMessageAreDrawnAtEachWindowSize) {
    RecordProof();
    struct Shape {
        int width, height;
    } shapes[] = {{640, 480}, {1920, 1080}};
    for (const Shape& s : shapes) {
        lumen::app::SetDeviceWindow(s.width, s.height, 6);
        Updates(2);
        Watch();
        Updates(120);
        ASSERT_TRUE(player->Active());
        ASSERT_EQ(OKRA_GameMode, kModePlaying);
        Press(GLFW_KEY_P);
        NxFrame frame = host.Screenshot();
        ASSERT_EQ(frame.width, s.width);
        ASSERT_EQ(frame.height, s.height);
        Shoot(frame, "watch");
        // The banner's gold title is in its strip at the foot, far more of it than in the strip above.
        int strip = static_cast<int>(56 * s.height / static_cast<float>(jscrh));
        int title = Inked(frame, s.height - strip, s.height, Gold);
        EXPECT_GT(title, s.width / 4) << s.width << "x" << s.height;
        EXPECT_GT(title, 4 * Inked(frame, s.height - 2 * strip, s.height - strip, Gold))
            << s.width << "x" << s.height;
        // What it spells, laid out in the window's virtual screen.
        int shown = Bufferup;
        watcher->Render(true);
        std::string spelled = Spelled(DrawList());
        Bufferup = shown;
        EXPECT_NE(spelled.find("WatchingObme-NormalPAUSED"), std::string::npos) << spelled;
        EXPECT_NE(spelled.find("Ppause"), std::string::npos) << spelled;
        EXPECT_NE(spelled.find("F11fullscreen"), std::string::npos) << spelled;
        Press(GLFW_KEY_P);
        UntilDone();
        Updates(30);
        NxFrame ending = host.Screenshot();
        Shoot(ending, "watch-end");
        Updates(watching::kEndUpdates);
        // The end message takes the top strip instead, clear of the menu.
        int message = Inked(ending, 0, strip, Gold), later = Inked(host.Screenshot(), 0, strip, Gold);
        EXPECT_GT(message, later + s.width / 4) << "the end message shows for its moment, then goes";
    }
}

}  // namespace
