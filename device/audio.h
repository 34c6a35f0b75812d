// The sound device: gxtkAudio opens OpenAL once and plays decoded samples (gxtkSample, one OpenAL
// buffer each) on 33 channels, 0..31 for effects and 32 for music. Sources are made lazily, one per
// channel, and taken from the lowest idle effect channel when OpenAL has no more. Main thread only,
// except LoadSample__UNSAFE__, which makes buffer calls alone. The device last opened is closed when
// the process exits, so OpenAL has nothing to complain about and a recording backend finishes its file.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include "runtime/vesper.h"

class gxtkSample : public Object {
public:
    ~gxtkSample() override;

    // Queues the buffer for deletion at the device's next load or play: a source may still hold it.
    virtual void Discard();
    // Any thread: the buffer is known to the device, which deletes it if it closes first.
    void SetBuffer(ALuint name);

    ALuint buffer = 0;
};

struct gxtkChannel {
    // The channel's source, made on first use; 0 when OpenAL has none to give and no idle effect
    // channel has one to lend.
    ALuint AL_Source();

    ALuint alSource = 0;
    Ref<gxtkSample> sample;  // the sample last played; stale once the channel has stopped
    int loopFlags = 0;
    int state = 0;  // gxtkChannelState
};

namespace gxtkChannelState {
constexpr int Stopped = 0;
constexpr int Playing = 1;
constexpr int Paused = 2;
}  // namespace gxtkChannelState

class gxtkAudio : public Object {
public:
    static constexpr int kChannels = 33;
    static constexpr int kMusicChannel = 32;

    gxtkAudio();
    void mark() override;

    // Stops every channel, deletes every source and buffer, and closes the context and the device;
    // afterwards nothing plays. Runs by itself at exit for the device last opened.
    void Close();

    // Pause and continue the sources of playing channels underneath, without touching channel states.
    virtual void Suspend();
    virtual void Resume();
    virtual gxtkSample* LoadSample(const String& path);
    virtual bool LoadSample__UNSAFE__(gxtkSample* sample, const String& path);
    // 0, or -1 when the channel is out of range or no source could be had.
    virtual int PlaySample(gxtkSample* sample, int channel, int flags);
    virtual void StopChannel(int channel);
    virtual void PauseChannel(int channel);
    virtual void ResumeChannel(int channel);
    virtual int ChannelState(int channel);
    virtual void SetVolume(int channel, float volume);
    virtual void SetPan(int channel, float pan);
    virtual void SetRate(int channel, float rate);
    virtual int PlayMusic(const String& path, int flags);
    // Decodes a tune ahead of its PlayMusic; false if it cannot be loaded.
    bool PrefetchMusic(const String& path);
    virtual void StopMusic();
    virtual void PauseMusic();
    virtual void ResumeMusic();
    virtual int MusicState();
    virtual void SetMusicVolume(float volume);

    // The one device; kept alive for the whole run.
    static Global<Ref<gxtkAudio>> audio;

    ALCdevice* alcDevice = nullptr;
    ALCcontext* alcContext = nullptr;
    gxtkChannel channels[kChannels];
    // The last tune, decoded: playing it again (a game restarts its tune with every run) decodes nothing.
    Ref<gxtkSample> music;
    String musicPath;
};

// Makes the host's LoadAudioData decode ".wav" and ".ogg" files with this layer's loaders.
void gxtkInstallAudioLoaders();
