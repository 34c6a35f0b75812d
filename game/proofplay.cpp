// The recorder watches the game's mode at the start and end of each update; the player drives the same
// transitions from a proof. Both see the view (virtual screen and pointer scale) as each update reads it,
// so neither depends on when the window renders.
#include "game/proofplay.h"

#include <algorithm>

#include "game/layout.h"
#include "okra/okra.h"

namespace proof {

namespace {

using inputlines::Event;
using inputlines::InputState;

constexpr int kSettingsSaved = 100;  // the settings slots put back after a played proof

// The update's own start: GotoGame runs in it.
bool RunStarts() {
    return okra::OKRA_Loader == 0 && okra::OKRA_OptCred == 0 && okra::OKRA_GameMode == okra::kModeToGame;
}

std::string TrimmedName() {
    std::string name = okra::MyName().ToCString();
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

}  // namespace

void Recorder::BeforeUpdate(MyGame* game, lumen::input::InputDevice* device) {
    if (!running && RunStarts() && okra::OKRA_GameType >= 1 && okra::OKRA_GameType <= kDifficulties) {
        running = true;
        update = 0;
        proof = Proof();
        proof.difficulty = okra::OKRA_GameType - 1;
        proof.state = Inherited::Capture(*game);
        last = InputState();
        viewW = viewH = 0;
        viewScale = 0;
    }
    if (!running) return;
    startMode = okra::OKRA_GameMode;
    if (okra::jscrw != viewW || okra::jscrh != viewH || okra::OKRA_Scale != viewScale) {
        viewW = okra::jscrw, viewH = okra::jscrh, viewScale = okra::OKRA_Scale;
        proof.events.push_back({update, Event::kView, viewW, viewH, 0, viewScale});
    }
    InputState now = InputState::Capture(device);
    inputlines::AppendChanges(last, now, update, &proof.events);
    last = std::move(now);
}

void Recorder::ClockSeed(int seed) {
    if (running) proof.events.push_back({update, Event::kSeed, seed});
}

void Recorder::AfterUpdate(MyGame* /*game*/) {
    if (!running) return;
    ++update;
    if (startMode == okra::kModeToMenu && okra::OKRA_GameMode != okra::kModeToMenu) {
        running = false;
        proof.game = kGameNumber;
        proof.build = Build();
        proof.userId = okra::MyUserID().ToCString();
        proof.name = TrimmedName();
        proof.score = static_cast<long long>(okra::plr.At(layout::kScore));
        proof.awards = static_cast<long long>(okra::plr.At(layout::kAwards));
        proof.updates = update;
        if (onFinished) onFinished(proof);
        proof = Proof();
    } else if (update >= kMaxUpdates) {
        running = false;  // longer than any proof may be
        proof = Proof();
    }
}

void Player::BeforeUpdate(MyGame* game, lumen::input::InputDevice* device) {
    if (done) return;
    if (!started) {
        if (okra::OKRA_Loader != 0 || okra::OKRA_OptCred != 0 || okra::OKRA_GameMode != okra::kModeMenu)
            return;
        started = true;
        scores.assign(okra::OKRA_Score.begin(), okra::OKRA_Score.end());
        settings.assign(okra::OKRA_Set.begin(), okra::OKRA_Set.begin() + kSettingsSaved);
        allowName = okra::OKRA_AllowName;
        okra::OKRA_AllowName = 0;  // the proof's score is not the player's to send
        proof.state.ApplyTo(game);
        okra::OKRA_GameType = proof.difficulty + 1;
        okra::OKRA_GameMode = okra::kModeToGame;
    }
    input.chars.clear();
    for (; nextEvent < proof.events.size() && proof.events[nextEvent].update <= update; ++nextEvent) {
        const Event& e = proof.events[nextEvent];
        if (e.kind == Event::kView) {
            viewW = e.a, viewH = e.b, viewScale = e.x;
        } else if (e.kind != Event::kSeed) {
            inputlines::ApplyEvent(e, &input);
        }
    }
    // Every update: a render in between fits the virtual screen to the window again.
    okra::jscrw = viewW, okra::jscrh = viewH, okra::OKRA_Scale = viewScale;
    input.ApplyTo(device);
    startMode = okra::OKRA_GameMode;
}

int Player::ClockSeed(int clock) {
    if (!Active()) return clock;
    while (nextSeed < proof.events.size() &&
           (proof.events[nextSeed].kind != Event::kSeed || proof.events[nextSeed].update < update)) {
        if (proof.events[nextSeed].kind == Event::kSeed && problem.empty()) {
            problem = "update " + std::to_string(proof.events[nextSeed].update) + " leaves a seed unused";
        }
        ++nextSeed;
    }
    if (nextSeed < proof.events.size() && proof.events[nextSeed].update == update) {
        return proof.events[nextSeed++].a;
    }
    if (problem.empty())
        problem = "update " + std::to_string(update) + " draws a seed the proof does not have";
    return clock;
}

void Player::AfterUpdate(MyGame* /*game*/) {
    if (!Active()) return;
    bool ended = startMode == okra::kModeToMenu && okra::OKRA_GameMode != okra::kModeToMenu;
    ++update;
    if (ended && update < proof.updates) {
        Finish("the run returns to the menu at update " + std::to_string(update - 1) + " of " +
               std::to_string(proof.updates));
    } else if (ended) {
        Finish("");
    } else if (update >= proof.updates) {
        Finish("the run has not returned to the menu by its last update (" +
               std::to_string(proof.updates - 1) + ")");
    }
}

void Player::Finish(const std::string& why) {
    done = true;
    // Seeds of later updates than the last one played were never drawn.
    for (size_t e = nextSeed; e < proof.events.size() && problem.empty(); ++e) {
        if (proof.events[e].kind == Event::kSeed) {
            problem = "update " + std::to_string(proof.events[e].update) + " leaves a seed unused";
        }
    }
    if (problem.empty()) problem = why;
    std::copy(scores.begin(), scores.end(), okra::OKRA_Score.begin());
    std::copy(settings.begin(), settings.end(), okra::OKRA_Set.begin());
    okra::OKRA_AllowName = allowName;
    okra::Save();
}

}  // namespace proof
