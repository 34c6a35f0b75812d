// The sound device over OpenAL: opening with fallbacks, channels and their lazily made sources, and the
// deferred deletion of buffers. Buffers die with their samples at whatever moment the collector picks,
// while a source may still hold them, so deletion waits in `discarded` for the next load or play.
#include "device/audio.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "device/oggloader.h"
#include "device/wavloader.h"
#include "host/desktopgame.h"

// Set by each constructor to the device being built. FlushDiscarded, AL_Source and the exit hook
// reach the channels through it, so they need a constructed gxtkAudio.
Global<Ref<gxtkAudio>> gxtkAudio::audio;

namespace {

constexpr int kEffectChannels = 32;  // channels 0..31 lend their sources; music's is never taken

// Buffer names waiting to be deleted. Discard adds to it, FlushDiscarded drains what it can, and
// Close empties it.
std::vector<ALuint> discarded;
// Samples holding a buffer; a loader thread may add one while the main thread plays.
std::mutex samplesLock;
// Close uses this set to delete live buffers and zero their names. Discard takes the sample out
// before moving its buffer to `discarded`, so Close deletes each buffer only once.
std::unordered_set<gxtkSample*> withBuffers;

// Accepts 0..32, so the music channel counts as valid.
bool ValidChannel(int channel) { return channel >= 0 && channel < gxtkAudio::kChannels; }

ALint SourceState(ALuint source) {
    // Starts at AL_STOPPED so that a failed query reports stopped, as on a channel whose source is
    // 0.
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// Maps the loader's bytes per sample and channel count to an OpenAL format, e.g. 2 and 2 to
// AL_FORMAT_STEREO16; any other pair gives 0.
ALenum FormatOf(int bytesPerSample, int channels) {
    if (bytesPerSample == 1 && channels == 1) return AL_FORMAT_MONO8;
    if (bytesPerSample == 1 && channels == 2) return AL_FORMAT_STEREO8;
    if (bytesPerSample == 2 && channels == 1) return AL_FORMAT_MONO16;
    if (bytesPerSample == 2 && channels == 2) return AL_FORMAT_STEREO16;
    return 0;
}

// Opens the default device, or failing that one of the generic names older drivers offer.
ALCdevice* OpenDevice() {
    // A null name asks for the default device. The names are tried in order, and the first that
    // opens wins.
    for (const char* name : {static_cast<const char*>(nullptr), "Generic Hardware", "Generic Software"}) {
        if (ALCdevice* device = alcOpenDevice(name)) return device;
    }
    return nullptr;
}

// Deletes the buffers of discarded samples that no source holds any more; the rest wait for next time.
void FlushDiscarded() {
    if (discarded.empty()) return;
    for (gxtkChannel& channel : gxtkAudio::audio->channels) {
        // Only channels not marked stopped, whose source has played out, are detached. A source
        // still playing or paused keeps its buffer, which then fails to delete below and waits.
        if (channel.state != gxtkChannelState::Stopped && SourceState(channel.alSource) == AL_STOPPED) {
            alSourcei(channel.alSource, AL_BUFFER, 0);
        }
    }
    std::vector<ALuint> kept;
    for (ALuint buffer : discarded) {
        // Clears any pending error, so the check after the deletion sees only this call.
        alGetError();
        alDeleteBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR) kept.push_back(buffer);  // still attached somewhere
    }
    // Leaves only the buffers whose deletion failed.
    discarded.swap(kept);
}

}  // namespace

// ---- samples -------------------------------------------------------------------------------------

gxtkSample::~gxtkSample() { Discard(); }

void gxtkSample::SetBuffer(ALuint name) {
    // Taken because a loader thread may set a buffer while the main thread discards or closes.
    std::lock_guard<std::mutex> hold(samplesLock);
    buffer = name;
    withBuffers.insert(this);
}

void gxtkSample::Discard() {
    DBG_FRAME("gxtkSample.Discard", this);
    std::lock_guard<std::mutex> hold(samplesLock);
    withBuffers.erase(this);
    // A sample with no buffer, or one already discarded, only leaves the set. A second Discard,
    // e.g. from the destructor, queues nothing.
    if (buffer == 0) return;
    discarded.push_back(buffer);
    buffer = 0;
}

// ---- channels ------------------------------------------------------------------------------------

ALuint gxtkChannel::AL_Source() {
    if (alSource) return alSource;
    alGetError();
    alGenSources(1, &alSource);
    if (alGetError() == AL_NO_ERROR) return alSource;
    // alGenSources failed, e.g. OpenAL has no more sources or there is no context.
    alSource = 0;
    gxtkAudio* audio = gxtkAudio::audio;
    // Borrows from the lowest effect channel that owns a source and reports Stopped. The lender's
    // alSource becomes 0, so it must make or borrow one on its next use. Returns 0 when none
    // qualifies.
    for (int i = 0; i < kEffectChannels; ++i) {
        gxtkChannel& other = audio->channels[i];
        if (other.alSource && audio->ChannelState(i) == gxtkChannelState::Stopped) {
            alSource = other.alSource;
            other.alSource = 0;
            break;
        }
    }
    return alSource;
}

// ---- the device ----------------------------------------------------------------------------------

gxtkAudio::gxtkAudio() {
    DBG_FRAME("gxtkAudio.new", this);
    audio = this;
    gxtkInstallAudioLoaders();
    alcDevice = OpenDevice();
    // A failure is printed, but construction carries on. A device that opened without a context is
    // still closed by Close.
    if (!alcDevice) {
        Print(String("OpenAl error: alcOpenDevice failed"));
    } else if (!(alcContext = alcCreateContext(alcDevice, nullptr))) {
        Print(String("OpenAl error: alcCreateContext failed"));
    } else if (!alcMakeContextCurrent(alcContext)) {
        Print(String("OpenAl error: alcMakeContextCurrent failed"));
    }
    alDistanceModel(AL_NONE);
    // The music channel gets its source before any effect channel can use up OpenAL's supply.
    channels[kMusicChannel].AL_Source();
    // Registered once per process, since the static is initialised once. The hook reads `audio` at
    // exit, so it closes the device constructed last.
    static const bool closesAtExit = std::atexit([] {
                                         if (audio) audio->Close();
                                     }) == 0;
    (void)closesAtExit;
}

void gxtkAudio::Close() {
    DBG_FRAME("gxtkAudio.Close", this);
    // Returns at once when the device never opened or is already closed, so a second Close does
    // nothing.
    if (!alcDevice) return;
    // Makes this context current so that the source and buffer deletions below apply to it.
    alcMakeContextCurrent(alcContext);
    for (gxtkChannel& channel : channels) {
        if (channel.alSource) {
            alSourceStop(channel.alSource);
            // Detached before deletion so that the buffers deleted below are held by no source.
            alSourcei(channel.alSource, AL_BUFFER, 0);
            alDeleteSources(1, &channel.alSource);
        }
        channel.alSource = 0;
        channel.state = gxtkChannelState::Stopped;
    }
    {
        std::lock_guard<std::mutex> hold(samplesLock);
        for (gxtkSample* sample : withBuffers) {
            alDeleteBuffers(1, &sample->buffer);
            // A sample outliving the device then finds buffer 0, and its Discard queues nothing.
            sample->buffer = 0;
        }
        withBuffers.clear();
        for (ALuint buffer : discarded) alDeleteBuffers(1, &buffer);
        discarded.clear();
    }
    alcMakeContextCurrent(nullptr);
    if (alcContext) alcDestroyContext(alcContext);
    alcCloseDevice(alcDevice);
    alcContext = nullptr;
    alcDevice = nullptr;
}

void gxtkAudio::mark() {
    Object::mark();
    // The prefetched tune is kept even while silent, so PlayMusic of the same path reuses its
    // buffer.
    gc_mark_q(music);
    for (gxtkChannel& channel : channels) {
        // A sample that has finished may go; the channel does not look at it again before its next play.
        if (channel.state != gxtkChannelState::Stopped && SourceState(channel.alSource) != AL_STOPPED) {
            gc_mark_q(channel.sample);
        }
    }
}

void gxtkAudio::Suspend() {
    DBG_FRAME("gxtkAudio.Suspend", this);
    for (gxtkChannel& channel : channels) {
        // Only channels both marked Playing and actually playing are paused. Resume then restarts
        // exactly those, leaving channels the game paused itself still paused.
        if (channel.state == gxtkChannelState::Playing && SourceState(channel.alSource) == AL_PLAYING) {
            alSourcePause(channel.alSource);
        }
    }
}

void gxtkAudio::Resume() {
    DBG_FRAME("gxtkAudio.Resume", this);
    for (gxtkChannel& channel : channels) {
        if (channel.state == gxtkChannelState::Playing && SourceState(channel.alSource) == AL_PAUSED) {
            alSourcePlay(channel.alSource);
        }
    }
}

gxtkSample* gxtkAudio::LoadSample(const String& path) {
    DBG_FRAME("gxtkAudio.LoadSample", this, path);
    // Deletes what it can of the queued buffers before a new one is made.
    FlushDiscarded();
    gxtkSample* sample = new gxtkSample();
    // On failure the new sample is left to the collector; its Discard finds buffer 0.
    return LoadSample__UNSAFE__(sample, path) ? sample : nullptr;
}

bool gxtkAudio::LoadSample__UNSAFE__(gxtkSample* sample, const String& path) {
    int length = 0, chans = 0, bytesPerSample = 0, hertz = 0;
    // `length` counts frames: 44100 stereo 16-bit frames give 44100*2*2 = 176400 bytes. The data
    // is released with std::free whether or not a buffer was made.
    unsigned char* data = NxGame::Game()->LoadAudioData(path, &length, &chans, &bytesPerSample, &hertz);
    if (!data) return false;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (buffer) {
        alBufferData(buffer, FormatOf(bytesPerSample, chans), data, length * chans * bytesPerSample, hertz);
    }
    std::free(data);
    // Without a sound device there is no buffer to hold the sound, and nothing to play it on.
    if (!buffer) return false;
    sample->SetBuffer(buffer);
    return true;
}

int gxtkAudio::PlaySample(gxtkSample* sample, int channel, int flags) {
    DBG_FRAME("gxtkAudio.PlaySample", this, sample, channel, flags);
    if (!ValidChannel(channel)) return -1;
    FlushDiscarded();
    gxtkChannel& chan = channels[channel];
    ALuint source = chan.AL_Source();
    if (!source) return -1;
    // OpenAL refuses a new AL_BUFFER on a playing or paused source, so the source stops first.
    alSourceStop(source);
    // A null sample detaches the buffer, so the channel plays nothing.
    alSourcei(source, AL_BUFFER, sample ? static_cast<ALint>(sample->buffer) : 0);
    // Any nonzero flags loop the sound. A looping source never stops on its own, so its sample
    // stays marked.
    alSourcei(source, AL_LOOPING, flags ? AL_TRUE : AL_FALSE);
    alSourcePlay(source);
    // Holding the sample lets mark keep it alive while the source plays.
    chan.sample = sample;
    chan.loopFlags = flags;
    chan.state = gxtkChannelState::Playing;
    return 0;
}

void gxtkAudio::StopChannel(int channel) {
    DBG_FRAME("gxtkAudio.StopChannel", this, channel);
    if (!ValidChannel(channel)) return;
    gxtkChannel& chan = channels[channel];
    if (chan.state == gxtkChannelState::Stopped) return;
    alSourceStop(chan.alSource);
    chan.state = gxtkChannelState::Stopped;
}

void gxtkAudio::PauseChannel(int channel) {
    DBG_FRAME("gxtkAudio.PauseChannel", this, channel);
    if (!ValidChannel(channel)) return;
    gxtkChannel& chan = channels[channel];
    if (chan.state != gxtkChannelState::Playing) return;
    // This is also the path for a channel with no source, since SourceState(0) reads stopped.
    if (SourceState(chan.alSource) == AL_STOPPED) {
        chan.state = gxtkChannelState::Stopped;  // it had finished on its own
        return;
    }
    alSourcePause(chan.alSource);
    chan.state = gxtkChannelState::Paused;
}

void gxtkAudio::ResumeChannel(int channel) {
    DBG_FRAME("gxtkAudio.ResumeChannel", this, channel);
    if (!ValidChannel(channel)) return;
    gxtkChannel& chan = channels[channel];
    if (chan.state != gxtkChannelState::Paused) return;
    alSourcePlay(chan.alSource);
    chan.state = gxtkChannelState::Playing;
}

int gxtkAudio::ChannelState(int channel) {
    DBG_FRAME("gxtkAudio.ChannelState", this, channel);
    if (!ValidChannel(channel)) return gxtkChannelState::Stopped;
    gxtkChannel& chan = channels[channel];
    // Sounds that ended on their own are noticed lazily: Playing turns Stopped only when asked.
    // Paused is left as it is.
    if (chan.state == gxtkChannelState::Playing && SourceState(chan.alSource) == AL_STOPPED) {
        chan.state = gxtkChannelState::Stopped;
    }
    return chan.state;
}

void gxtkAudio::SetVolume(int channel, float volume) {
    DBG_FRAME("gxtkAudio.SetVolume", this, channel, volume);
    if (!ValidChannel(channel)) return;
    // A channel with no source makes or borrows one, so the gain is set before its next
    // PlaySample. With no source to be had, the call does nothing.
    if (ALuint source = channels[channel].AL_Source()) alSourcef(source, AL_GAIN, volume);
}

void gxtkAudio::SetPan(int channel, float pan) {
    DBG_FRAME("gxtkAudio.SetPan", this, channel, pan);
    if (!ValidChannel(channel)) return;
    if (ALuint source = channels[channel].AL_Source()) {
        // Pan is an angle in radians on the unit circle in front of the listener. 0 gives
        // (0,0,-1), straight ahead; pi/2 gives (1,0,0), fully right. With the distance model off,
        // only direction matters.
        alSource3f(source, AL_POSITION, std::sin(pan), 0, -std::cos(pan));
    }
}

void gxtkAudio::SetRate(int channel, float rate) {
    DBG_FRAME("gxtkAudio.SetRate", this, channel, rate);
    if (!ValidChannel(channel)) return;
    // The pitch scales speed as well: a rate of 2 plays an octave higher in half the time.
    if (ALuint source = channels[channel].AL_Source()) alSourcef(source, AL_PITCH, rate);
}

int gxtkAudio::PlayMusic(const String& path, int flags) {
    DBG_FRAME("gxtkAudio.PlayMusic", this, path, flags);
    // Stopping first means a tune that fails to load leaves the music channel silent.
    StopMusic();
    if (!PrefetchMusic(path)) return -1;
    // The result of PlaySample is ignored, so 0 comes back even when no source could be had.
    PlaySample(music, kMusicChannel, flags);
    return 0;
}

bool gxtkAudio::PrefetchMusic(const String& path) {
    DBG_FRAME("gxtkAudio.PrefetchMusic", this, path);
    // The path is compared only while a tune is held. Asking again for the current path decodes
    // nothing.
    if (music && path == musicPath) return true;
    gxtkSample* sample = LoadSample(path);
    if (!sample) return false;
    // The previous tune loses its reference here, and its buffer is queued once the collector
    // destroys it.
    music = sample;
    musicPath = path;
    return true;
}

void gxtkAudio::StopMusic() {
    DBG_FRAME("gxtkAudio.StopMusic", this);
    StopChannel(kMusicChannel);
}

void gxtkAudio::PauseMusic() {
    DBG_FRAME("gxtkAudio.PauseMusic", this);
    PauseChannel(kMusicChannel);
}

void gxtkAudio::ResumeMusic() {
    DBG_FRAME("gxtkAudio.ResumeMusic", this);
    ResumeChannel(kMusicChannel);
}

// Reads 0 once a non-looping tune has played out, through ChannelState's lazy check.
int gxtkAudio::MusicState() {
    DBG_FRAME("gxtkAudio.MusicState", this);
    return ChannelState(kMusicChannel);
}

void gxtkAudio::SetMusicVolume(float volume) {
    DBG_FRAME("gxtkAudio.SetMusicVolume", this, volume);
    SetVolume(kMusicChannel, volume);
}

// Replaces the host's loader list with just these two, WAV first.
void gxtkInstallAudioLoaders() { nxAudioLoaders = {LoadWAV, LoadOGG}; }
