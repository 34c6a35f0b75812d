// The watcher's keys are cleared from the device (hit and held) before the recorded input is put there,
// so even updates that run on live input while a proof waits for the menu never see them. The banner is
// built with okra's text into the scratch end of the draw list and copied after the swapped list.
#include "game/watching.h"

#include <algorithm>
#include <vector>

#include "okra/okra.h"

namespace watching {

namespace {

constexpr int kFontSlot = 99;  // the game's font, loaded by the first loading stage
constexpr float kTextSize = 0.42f;
constexpr float kMargin = 12;
constexpr float kLineGap = 22;
constexpr float kEndSize = 0.55f;  // the end message, alone in the banner
constexpr float kBannerHigh = 56;
constexpr float kSideClear = 64;  // the run's health and power bars keep to the outer 50 or so
constexpr float kShade = 0.72f;   // the banner's backdrop opacity
constexpr const char* kDifficulties[] = {"Easy", "Normal", "Hard"};

// The hits of `key` this update, taken out of the device with its held state.
int Take(lumen::input::InputDevice* device, int key) {
    int hits = device->_keyHit[key];
    device->_keyHit[key] = 0;
    device->_keyDown[key] = false;
    return hits;
}

}  // namespace

void Watcher::Describe(const proof::Header& run) {
    std::string name = run.name.empty() ? "an unnamed player" : run.name;
    who = name + " - " + kDifficulties[std::clamp(run.difficulty, 0, 2)];
}

int Watcher::Steps(lumen::input::InputDevice* device, bool playing) {
    if (endLeft > 0) --endLeft;
    if (!playing) return 1;
    int pauses = Take(device, kKeyPause) + Take(device, kKeyPauseToo) + Take(device, kPadPause);
    if (pauses % 2 == 1) paused = !paused;
    speed = (speed + Take(device, kKeySpeed)) % static_cast<int>(std::size(kSpeeds));
    if (Take(device, okra::kKeyF11) % 2 == 1) okra::FullscreenFlip();
    return paused ? 0 : Speed();
}

void Watcher::Ended(long long score) {
    paused = false;
    endLeft = kEndUpdates;
    ending = score < 0 ? "End of the recording - the controls are yours"
                       : "End of the run: " + std::to_string(score) + " - the controls are yours";
}

std::string Watcher::Title() const {
    return "Watching " + who + (paused ? "   PAUSED" : "   " + std::to_string(Speed()) + "x");
}

std::string Watcher::Keys() const { return "P pause    Tab speed 1x 2x 4x    F11 full screen"; }

void Watcher::Render(bool playing) {
    using namespace okra;
    if ((!playing && endLeft == 0) || OKRA_Font != kFontSlot) return;
    std::vector<float> style(OKRA_DrawStyle.begin(), OKRA_DrawStyle.end());
    int first = Sprtup;
    ResetDraw();
    float w = static_cast<float>(screenW > 0 ? screenW : jscrw);
    float h = static_cast<float>(screenH > 0 ? screenH : jscrh);
    if (playing) {
        // At the foot, clear of the score at the top and the bars and icons down both sides.
        float top = h - kBannerHigh;
        SetCol(0, 0, 0, kShade);
        Rect(kSideClear, top, w - 2 * kSideClear, kBannerHigh);
        SetSize(kTextSize);
        SetCol(255, 215, 80, 1);
        Text(kSideClear + kMargin, top + kMargin, String(Title().c_str()));
        SetCol(220, 220, 220, 1);
        Text(kSideClear + kMargin, top + kMargin + kLineGap, String(Keys().c_str()));
    } else {
        // At the top, clear of the menu it hands over to.
        SetCol(0, 0, 0, kShade);
        Rect(0, 0, w, kBannerHigh);
        SetCol(255, 215, 80, 1);
        FitText(w / 2, kBannerHigh / 2, String(ending.c_str()), kEndSize, w - 2 * kMargin);
    }
    int added = std::min(Sprtup - first, kReplayLimit - Bufferup);
    if (added > 0) {
        std::copy_n(OKRA_Draw.begin() + first * kRecord, added * kRecord,
                    OKRA_Buffer.begin() + Bufferup * kRecord);
        Bufferup += added;
    }
    Sprtup = first;
    std::copy(style.begin(), style.end(), OKRA_DrawStyle.begin());
}

}  // namespace watching
