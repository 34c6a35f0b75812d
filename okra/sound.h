// okra sound effects and tunes: 100 numbered effect slots played round-robin over 32 channels, scaled
// by the effect volume OKRA_Set[1], and one background tune with pause, resume and restart.
#pragma once

#include "lumen/audio.h"
#include "runtime/vesper.h"

namespace okra {

constexpr int kSfxSlots = 100;
constexpr int kSfxChannels = 32;

extern Global<Array<Ref<lumen::audio::Sound>>> OKRA_SFX;  // 100 slots, null when empty
extern int OKRA_LChan;                                    // channel of the most recent effect
extern int OKRA_MusicPlaying;                             // 0 none, 1 playing, 2 paused
extern String OKRA_LastTune;

void InitSound();

void LoadSFX(int fs, int fu = -1);
void PlaySFX(int fs, float fpitch, float fvol, float fpan);
void PlayTune(String fname, int floop);
// Decodes a tune ahead of its PlayTune (a loading screen's work), so the tune starts without a wait.
void PrefetchTune(const String& fname);
void StopTune();
void PauseTune();
void ResumeTune();

}  // namespace okra
