// The null sound device: gxtkAudio for programs that run the game without sound (linked with the null
// devices, such as the run verifier). It behaves as the real device does on a machine without a sound
// device: no sound loads, no channel plays, every channel stays stopped. No sound file is decoded.
#include "device/audio.h"

Global<Ref<gxtkAudio>> gxtkAudio::audio;

gxtkSample::~gxtkSample() { Discard(); }

void gxtkSample::SetBuffer(ALuint name) { buffer = name; }

void gxtkSample::Discard() { buffer = 0; }

ALuint gxtkChannel::AL_Source() { return 0; }

gxtkAudio::gxtkAudio() { audio = this; }

void gxtkAudio::Close() {}

void gxtkAudio::mark() {
    Object::mark();
    gc_mark_q(music);
}

void gxtkAudio::Suspend() {}
void gxtkAudio::Resume() {}

gxtkSample* gxtkAudio::LoadSample(const String&) { return nullptr; }
bool gxtkAudio::LoadSample__UNSAFE__(gxtkSample*, const String&) { return false; }

int gxtkAudio::PlaySample(gxtkSample*, int, int) { return -1; }
void gxtkAudio::StopChannel(int) {}
void gxtkAudio::PauseChannel(int) {}
void gxtkAudio::ResumeChannel(int) {}
int gxtkAudio::ChannelState(int) { return gxtkChannelState::Stopped; }
void gxtkAudio::SetVolume(int, float) {}
void gxtkAudio::SetPan(int, float) {}
void gxtkAudio::SetRate(int, float) {}

int gxtkAudio::PlayMusic(const String&, int) { return -1; }
bool gxtkAudio::PrefetchMusic(const String&) { return false; }
void gxtkAudio::StopMusic() {}
void gxtkAudio::PauseMusic() {}
void gxtkAudio::ResumeMusic() {}
int gxtkAudio::MusicState() { return gxtkChannelState::Stopped; }
void gxtkAudio::SetMusicVolume(float) {}

void gxtkInstallAudioLoaders() {}
