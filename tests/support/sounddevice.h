// Test fixtures close the sound device their test opened. A device left open keeps OpenAL's mixing
// thread running, and a later test that forks would copy whatever lock that thread held at the moment
// (the sanitizers' allocator lock, for one), so the child could hang at its first allocation or exit.
#pragma once

#include "device/audio.h"

inline void CloseSoundDevice() {
    if (gxtkAudio::audio) gxtkAudio::audio->Close();
}
