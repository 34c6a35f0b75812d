// okra sound effects and tunes. Effects take the next of 32 channels in turn (a 33rd overlapping effect
// cuts off the oldest); nothing here allocates once the slots are loaded.
#include "okra/sound.h"

#include "okra/identity.h"
#include "okra/state.h"
#include "std/math.h"
#include "std/random.h"

namespace okra {

using namespace lumen::audio;
using lumen::math::Clamp;

// Filled by LoadSFX; PlaySFX returns early for a null slot.
Global<Array<Ref<Sound>>> OKRA_SFX;
int OKRA_LChan;
int OKRA_MusicPlaying;
String OKRA_LastTune;

namespace {

// Example: game 3 and "title" give "3/sfx/title.ogg".
String TunePath(const String& fname) { return String(OKRA_GameNum) + String("/sfx/") + fname + String(".ogg"); }
constexpr int kInterfaceSounds = 90;  // slots above this always play at pitch 1
// Passing -1 as the pitch draws one from 0.7 to 1.3.
constexpr float kRandomPitch = -1;
// Music setting 10 gives volume 0.999.
constexpr float kMusicScale = 0.0999f;

// Writes the clamped value back, so an out-of-range setting is corrected in OKRA_Set as well.
int ClampSetting(int slot) {
    int v = OKRA_Set.At(slot);
    v = v < 0 ? 0 : (v > 10 ? 10 : v);
    OKRA_Set.At(slot) = v;
    return v;
}
}  // namespace

void InitSound() {
    OKRA_SFX = Array<Ref<Sound>>(kSfxSlots);
    OKRA_LChan = 0;
    OKRA_MusicPlaying = 0;
    OKRA_LastTune = String();
}

void LoadSFX(int fs, int fu) {
    DBG_FRAME("okra.LoadSFX", fs, fu);
    // Example: fu 5 loads "<game>/sfx/005.wav", 42 loads "<game>/sfx/042.wav", 75 loads
    // "common/075.wav".
    if (fu == -1) fu = fs;
    // Cleared first, so a number above 99 leaves the slot empty rather than holding its previous
    // sound.
    OKRA_SFX.At(fs) = nullptr;
    String path;
    if (fu <= 9) {
        path = String(OKRA_GameNum) + String("/sfx/00") + String(fu) + String(".wav");
    } else if (fu <= 69) {
        path = String(OKRA_GameNum) + String("/sfx/0") + String(fu) + String(".wav");
    } else if (fu <= 99) {
        path = String("common/0") + String(fu) + String(".wav");
    } else {
        return;
    }
    OKRA_SFX.At(fs) = LoadSound(path);
}

void PlaySFX(int fs, float fpitch, float fvol, float fpan) {
    DBG_FRAME("okra.PlaySFX", fs, fpitch, fvol, fpan);
    if (fpitch == kRandomPitch) {
        fpitch = lumen::random::Rnd(0.7f, 1.3f);  // drawn even for the interface slots and empty ones
        if (fs > kInterfaceSounds) fpitch = 1;
    }
    fpitch = Clamp(fpitch, 0.4f, 3);
    fvol = Clamp(fvol, 0, 0.99f);
    fpan = Clamp(fpan, -1, 1);
    // Effect setting 7 with fvol 0.5 gives channel volume 0.35.
    int volume = ClampSetting(kSetSfx);
    Sound* sound = OKRA_SFX.At(fs);
    // An empty slot returns before the channel advances, so no playing effect is cut off.
    if (!sound) return;
    OKRA_LChan = (OKRA_LChan + 1) % kSfxChannels;
    // The channel stopped is the one the effect 32 plays earlier used.
    StopChannel(OKRA_LChan);
    PlaySound(sound, OKRA_LChan, 0);
    SetChannelRate(OKRA_LChan, fpitch);
    SetChannelVolume(OKRA_LChan, static_cast<float>(volume) * 0.1f * fvol);
    SetChannelPan(OKRA_LChan, fpan);
}

void PlayTune(String fname, int floop) {
    DBG_FRAME("okra.PlayTune", fname, floop);
    // "-1" replays the last tune when there is one.
    if (fname == String("-1") && OKRA_LastTune.Length() > 0) fname = OKRA_LastTune;
    if (fname.Length() == 0) return;
    OKRA_LastTune = fname;
    String path = TunePath(fname);
    // A playing or paused tune is stopped before the new one starts.
    if (OKRA_MusicPlaying != 0) {
        StopMusic();
        OKRA_MusicPlaying = 0;
    }
    PlayMusic(path, floop);
    OKRA_MusicPlaying = 1;
    SetMusicVolume(static_cast<float>(ClampSetting(kSetMusic)) * kMusicScale);
}

void PrefetchTune(const String& fname) {
    DBG_FRAME("okra.PrefetchTune", fname);
    PrefetchMusic(TunePath(fname));
}

void StopTune() {
    if (OKRA_MusicPlaying == 0) return;
    StopMusic();
    OKRA_MusicPlaying = 0;
}

void PauseTune() {
    // Only a playing tune pauses; ResumeTune only resumes a paused one, so repeated calls change
    // nothing.
    if (OKRA_MusicPlaying != 1) return;
    OKRA_MusicPlaying = 2;
    PauseMusic();
}

void ResumeTune() {
    if (OKRA_MusicPlaying != 2) return;
    OKRA_MusicPlaying = 1;
    ResumeMusic();
}

}  // namespace okra
