// In each update the session comes first (it puts recorded input in the device), then the proof player
// (whose run replaces that input while it plays), then the recorder, which sees what the update reads.
// With a watcher that whole step runs 0, 1, 2 or 4 times in a real update, and the watcher's banner is
// added to the frame only for the render, so no update sees it.
#include "game/replaygame.h"

#include "game/layout.h"
#include "host/desktopgame.h"
#include "lumen/app.h"
#include "okra/okra.h"

namespace replay {

namespace {

ReplayGame* provingGame = nullptr;  // the game that sees every clock seed
int (*baseClockSeed)() = lumen::app::Millisecs;

int GameClockSeed() { return provingGame->ClockSeed(baseClockSeed()); }

}  // namespace

ReplayGame::ReplayGame(Session* session, proof::Recorder* recorder, proof::Player* player)
    : session(session), recorder(recorder), player(player) {
    if (okra::ClockSeed != GameClockSeed) baseClockSeed = okra::ClockSeed;
    okra::ClockSeed = GameClockSeed;
    provingGame = this;
}

int ReplayGame::ClockSeed(int seed) {
    if (player) seed = player->ClockSeed(seed);
    if (recorder) recorder->ClockSeed(seed);
    return seed;
}

bool ReplayGame::Watching() const {
    return (session->Playing() && !session->Finished()) || (player && !player->Done());
}

void ReplayGame::OnUpdate() {
    DBG_FRAME("ReplayGame.OnUpdate", this);
    if (!watcher) return Step();
    int steps = watcher->Steps(lumen::input::device, Watching());
    // The watcher's keys are out of the device by now; once the recording ends the rest of the steps
    // would be the player's own, so they stop there.
    for (int i = 0; i < steps && (i == 0 || Watching()); ++i) Step();
    if (watched && !Watching())
        watcher->Ended(player ? static_cast<long long>(okra::plr.At(layout::kScore)) : -1);
    watched = Watching();
}

void ReplayGame::OnRender() {
    DBG_FRAME("ReplayGame.OnRender", this);
    int shown = okra::Bufferup;
    if (watcher) watcher->Render(Watching());
    MyGame::OnRender();
    okra::Bufferup = shown;
    if (!watcher) return;
    watcher->Fitted(okra::jscrw, okra::jscrh);
    // In a watcher's full screen the next update still sees the screen the recorded window gives.
    if (session->Playing() && !session->Finished() && session->Width() > 0 &&
        (okra::RealW != session->Width() || okra::RealH != session->Height())) {
        okra::RealW = session->Width(), okra::RealH = session->Height();
        okra::FitVirtualScreen(0);
    }
}

void ReplayGame::Step() {
    session->BeforeUpdate(lumen::input::device, lumen::app::DeviceWidth(), lumen::app::DeviceHeight());
    // In a watcher's full screen, and once the recording is over, the window is the person's.
    bool windowFree = watcher && (session->Finished() || okra::OKRA_Fullscreen == 1);
    if (session->Playing() && session->Width() > 0 && !windowFree &&
        (session->Width() != lumen::app::DeviceWidth() || session->Height() != lumen::app::DeviceHeight())) {
        lumen::app::SetDeviceWindow(session->Width(), session->Height(), NxDesktopGame::kFirstFlags);
    }
    if (player) player->BeforeUpdate(this, lumen::input::device);
    if (recorder && !(player && player->Active())) recorder->BeforeUpdate(this, lumen::input::device);
    MyGame::OnUpdate();
    if (player) player->AfterUpdate(this);
    if (recorder) recorder->AfterUpdate(this);
    session->AfterUpdate();
}

}  // namespace replay
