// The audio module: Sound wraps a decoded sample; channels 0..31 play sounds, music plays on its own.
#pragma once

#include "device/audio.h"
#include "runtime/vesper.h"

namespace lumen::audio {

class Sound : public Object {
public:
    Sound() = default;
    explicit Sound(gxtkSample* sample) : sample(sample) {}
    void mark() override;
    Ref<gxtkSample> sample;
};

extern Global<Ref<gxtkAudio>> device;

int SetAudioDevice(gxtkAudio* dev);
Sound* LoadSound(const String& path);
int PlaySound(Sound* sound, int channel = 0, int flags = 0);
int StopChannel(int channel);
int ChannelState(int channel);
int SetChannelVolume(int channel, float volume);
int SetChannelPan(int channel, float pan);
int SetChannelRate(int channel, float rate);
int PlayMusic(const String& path, int flags = 1);
// Decodes a tune now, so that its PlayMusic later starts without the wait: 0, or -1 if it cannot load.
int PrefetchMusic(const String& path);
int StopMusic();
int PauseMusic();
int ResumeMusic();
int MusicState();
int SetMusicVolume(float volume);

}  // namespace lumen::audio
