// Sounds and channels, passed through to the sound device.
#include "lumen/audio.h"

#include "lumen/data.h"

namespace lumen::audio {

// Set by SetAudioDevice from GameDelegate::StartGame; every function below dereferences it, so
// none may run before that.
Global<Ref<gxtkAudio>> device;

void Sound::mark() {
    Object::mark();
    gc_mark_q(sample);
}

int SetAudioDevice(gxtkAudio* dev) {
    device = dev;
    return 0;
}

Sound* LoadSound(const String& path) {
    DBG_FRAME("LoadSound", path);
    // A name goes through FixDataPath first; a sample that fails to load gives a null Sound.
    gxtkSample* sample = device->LoadSample(data::FixDataPath(path));
    return sample ? new Sound(sample) : nullptr;
}

int PlaySound(Sound* sound, int channel, int flags) {
    DBG_FRAME("PlaySound", sound, channel, flags);
    // A null Sound, or one without a sample, is skipped without error.
    if (sound && sound->sample) device->PlaySample(sound->sample, channel, flags);
    return 0;
}

int StopChannel(int channel) {
    device->StopChannel(channel);
    return 0;
}

int ChannelState(int channel) { return device->ChannelState(channel); }

int SetChannelVolume(int channel, float volume) {
    device->SetVolume(channel, volume);
    return 0;
}

int SetChannelPan(int channel, float pan) {
    device->SetPan(channel, pan);
    return 0;
}

int SetChannelRate(int channel, float rate) {
    device->SetRate(channel, rate);
    return 0;
}

int PlayMusic(const String& path, int flags) {
    DBG_FRAME("PlayMusic", path, flags);
    return device->PlayMusic(data::FixDataPath(path), flags);
}

int PrefetchMusic(const String& path) {
    DBG_FRAME("PrefetchMusic", path);
    // Turns the device's success flag into 0, or -1 on failure.
    return device->PrefetchMusic(data::FixDataPath(path)) ? 0 : -1;
}

int StopMusic() {
    device->StopMusic();
    return 0;
}

int PauseMusic() {
    device->PauseMusic();
    return 0;
}

int ResumeMusic() {
    device->ResumeMusic();
    return 0;
}

int MusicState() { return device->MusicState(); }

int SetMusicVolume(float volume) {
    device->SetMusicVolume(volume);
    return 0;
}

}  // namespace lumen::audio
