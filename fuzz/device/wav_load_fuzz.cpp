// WAV files of any content: decoded whole or refused, never a crash, never a read past the file.
#include "device/wavloader.h"
#include "fuzz/device/audio_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzSoundLoader(LoadWAV, data, size);
}
