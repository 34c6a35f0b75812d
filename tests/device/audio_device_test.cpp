// The sound device on OpenAL Soft's silent backend: channel states and their lazy ends, sources made on
// demand and lent by idle channels, settings that stay with the source, buffers deleted only once no
// source holds them, what the collector keeps, and a machine with no sound device at all.
// Each test runs in a child process of its own, where OpenAL Soft starts with the test's configuration.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

#include "device/audio.h"
#include "host/headless.h"
#include "tests/device/audio_support.h"

namespace {

using namespace audiotest;

// The channel states as plain ints, so they compare directly with ChannelState, MusicState and a
// channel's state field.
constexpr int kPlaying = gxtkChannelState::Playing, kPaused = gxtkChannelState::Paused,
              kStopped = gxtkChannelState::Stopped;

// Each test writes its sound files into scratch before calling Run, so the child finds them there.
// out keeps the child's standard output for tests that check what the device printed.
class AudioDeviceTest : public ::testing::Test {
protected:
    // Runs `body` with a fresh OpenAL and a headless host (for the file loads).
    void Run(const std::function<void()>& body, OpenALSetup setup = {}) {
        // The body runs inside the child that WithOpenAL starts with this test's OpenAL
        // configuration. Only the exit code and output come back, and the check below prints both
        // when the exit code is not 0.
        ChildResult r = WithOpenAL(scratch, setup, [&] {
            NxHeadlessGame host;
            body();
        });
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        out = r.out;
    }
    // A sound file in the scratch folder, by its path.
    std::string Sound(const std::string& name, double seconds) const {
        // SineWav gives 16-bit mono at 44100 Hz, as the mono16 case measures, so each second of
        // sound is 88200 bytes of samples.
        return scratch.Write(name, SineWav(440, seconds));
    }

    Scratch scratch;
    std::string out;
};

ALint SourceInt(ALuint source, ALenum what) {
    ALint v = 0;
    // Starts at 0, so a query that writes nothing returns 0.
    alGetSourcei(source, what, &v);
    return v;
}

ALint BufferInt(ALuint buffer, ALenum what) {
    ALint v = 0;
    alGetBufferi(buffer, what, &v);
    return v;
}

// Waits, within reason, for the source to finish on its own.
void AwaitEnd(ALuint source) {
    // At most 500 polls of 10 ms, about five seconds, far longer than the 0.05 and 0.1 second
    // sounds these tests play.
    for (int i = 0; i < 500 && SourceInt(source, AL_SOURCE_STATE) != AL_STOPPED; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
}

TEST_F(AudioDeviceTest, SamplesBecomeBuffersOfTheirFormat) {
    struct Case {
        const char* name;
        std::string bytes;
        ALint bits, channels, frequency, size;
    };
    // Sizes are frames times channels times bytes per sample. Mono8 is 100; stereo8 is 100 x 2 x 1
    // = 200; mono16 is 441 frames of 0.01 s at 44100 Hz x 2 bytes = 882. STEREO16 is 100 x 2 x 2 =
    // 400 and also loads under an upper-case name.
    const Case cases[] = {
        {"mono8.wav", Riff(Fmt(1, 11025, 8) + Chunk("data", Sine(440, 100, 1, 8, 0.5, 11025))), 8, 1, 11025,
         100},
        {"stereo8.wav", Riff(Fmt(2, 8000, 8) + Chunk("data", Sine(440, 100, 2, 8, 0.5, 8000))), 8, 2, 8000,
         200},
        {"mono16.wav", SineWav(440, 0.01), 16, 1, 44100, 882},
        {"STEREO16.WAV", Riff(Fmt(2, 22050, 16) + Chunk("data", Sine(440, 100, 2, 16, 0.5, 22050))), 16, 2,
         22050, 400},
    };
    for (const Case& c : cases) scratch.Write(c.name, c.bytes);
    scratch.Write("tune.ogg", SineOgg(2, 0.1));
    std::string empty = scratch.Write("empty.ogg", "");
    Run([&] {
        auto* audio = new gxtkAudio();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            gxtkSample* sample = audio->LoadSample(String(scratch.Path(c.name).c_str()));
            ASSERT_NE(sample, nullptr);
            ASSERT_NE(sample->buffer, 0u);
            EXPECT_EQ(BufferInt(sample->buffer, AL_BITS), c.bits);
            EXPECT_EQ(BufferInt(sample->buffer, AL_CHANNELS), c.channels);
            EXPECT_EQ(BufferInt(sample->buffer, AL_FREQUENCY), c.frequency);
            EXPECT_EQ(BufferInt(sample->buffer, AL_SIZE), c.size);
        }
        EXPECT_EQ(audio->LoadSample(String(scratch.Path("missing.wav").c_str())), nullptr);
        EXPECT_EQ(audio->LoadSample(String(empty.c_str())), nullptr) << "an empty file is no Ogg Vorbis";
        gxtkSample* tune = audio->LoadSample(String(scratch.Path("tune.ogg").c_str()));
        ASSERT_NE(tune, nullptr);
        EXPECT_EQ(BufferInt(tune->buffer, AL_BITS), 16) << "Ogg Vorbis always decodes to 16 bits";
        EXPECT_EQ(BufferInt(tune->buffer, AL_CHANNELS), 2);
        // A shape OpenAL has no format for loads, and stays silent.
        scratch.Write("24bit.wav", Riff(Fmt(1, 44100, 24) + Chunk("data", std::string(300, '\x10'))));
        gxtkSample* odd = audio->LoadSample(String(scratch.Path("24bit.wav").c_str()));
        ASSERT_NE(odd, nullptr);
        // AL_SIZE 0 shows that none of the file's 300 data bytes reached the buffer.
        EXPECT_EQ(BufferInt(odd->buffer, AL_SIZE), 0);
    });
}

TEST_F(AudioDeviceTest, ChannelsMoveBetweenPlayingPausedAndStopped) {
    std::string loop = Sound("loop.wav", 0.1), blip = Sound("blip.wav", 0.05);
    Run([&] {
        auto* audio = new gxtkAudio();
        gxtkSample* looping = audio->LoadSample(String(loop.c_str()));
        gxtkSample* once = audio->LoadSample(String(blip.c_str()));
        ASSERT_TRUE(looping && once);
        gxtkChannel& ch = audio->channels[4];
        EXPECT_EQ(audio->ChannelState(4), kStopped);
        audio->PauseChannel(4);
        audio->ResumeChannel(4);
        EXPECT_EQ(audio->ChannelState(4), kStopped) << "pause and resume of a stopped channel do nothing";

        // PlaySample returns 0 when it plays, and -1 when it cannot, as the later tests show.
        ASSERT_EQ(audio->PlaySample(looping, 4, 1), 0);
        EXPECT_EQ(audio->ChannelState(4), kPlaying);
        EXPECT_EQ(SourceInt(ch.alSource, AL_LOOPING), AL_TRUE);
        // The channel records the loop flag it was given and the sample it plays.
        EXPECT_EQ(ch.loopFlags, 1);
        EXPECT_EQ(ch.sample.get(), looping);
        audio->PauseChannel(4);
        EXPECT_EQ(audio->ChannelState(4), kPaused);
        EXPECT_EQ(SourceInt(ch.alSource, AL_SOURCE_STATE), AL_PAUSED);
        audio->PauseChannel(4);
        EXPECT_EQ(audio->ChannelState(4), kPaused);
        audio->ResumeChannel(4);
        EXPECT_EQ(audio->ChannelState(4), kPlaying);
        EXPECT_EQ(SourceInt(ch.alSource, AL_SOURCE_STATE), AL_PLAYING);
        audio->StopChannel(4);
        EXPECT_EQ(audio->ChannelState(4), kStopped);
        EXPECT_EQ(SourceInt(ch.alSource, AL_SOURCE_STATE), AL_STOPPED);

        // A sound that ends by itself is found stopped by the next query, not before.
        ASSERT_EQ(audio->PlaySample(once, 4, 0), 0);
        EXPECT_EQ(SourceInt(ch.alSource, AL_LOOPING), AL_FALSE);
        AwaitEnd(ch.alSource);
        EXPECT_EQ(ch.state, kPlaying);
        EXPECT_EQ(audio->ChannelState(4), kStopped);
        // ... and so is one that a pause comes too late for.
        ASSERT_EQ(audio->PlaySample(once, 5, 0), 0);
        AwaitEnd(audio->channels[5].alSource);
        audio->PauseChannel(5);
        // The pause looks at the source first, finds it already ended, and records Stopped instead
        // of Paused.
        EXPECT_EQ(audio->channels[5].state, kStopped);
        // A new play restarts the sound from its beginning.
        ASSERT_EQ(audio->PlaySample(looping, 6, 1), 0);
        // 60 ms at 44100 Hz is about 2646 samples into the sound. An offset under 1500 after the
        // second play shows the sound started over rather than carrying on.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        ASSERT_EQ(audio->PlaySample(looping, 6, 1), 0);
        EXPECT_LT(SourceInt(audio->channels[6].alSource, AL_SAMPLE_OFFSET), 1500);
    });
}

TEST_F(AudioDeviceTest, SuspendAndResumeLeaveChannelStatesAlone) {
    std::string loop = Sound("loop.wav", 0.1);
    Run([&] {
        auto* audio = new gxtkAudio();
        gxtkSample* sample = audio->LoadSample(String(loop.c_str()));
        ASSERT_NE(sample, nullptr);
        // Channel 0 plays, channel 1 is paused by the game, and the music plays on channel 32: one
        // of each kind for Suspend to meet.
        audio->PlaySample(sample, 0, 1);
        audio->PlaySample(sample, 1, 1);
        audio->PauseChannel(1);
        ASSERT_EQ(audio->PlayMusic(String(loop.c_str()), 1), 0);
        ALuint playing = audio->channels[0].alSource, paused = audio->channels[1].alSource,
               music = audio->channels[32].alSource;

        audio->Suspend();
        // Suspend pauses the sources only; the states the game reads keep saying Playing.
        EXPECT_EQ(SourceInt(playing, AL_SOURCE_STATE), AL_PAUSED);
        EXPECT_EQ(SourceInt(music, AL_SOURCE_STATE), AL_PAUSED);
        EXPECT_EQ(audio->ChannelState(0), kPlaying);
        EXPECT_EQ(audio->MusicState(), kPlaying);
        EXPECT_EQ(audio->ChannelState(1), kPaused);

        audio->Resume();
        EXPECT_EQ(SourceInt(playing, AL_SOURCE_STATE), AL_PLAYING);
        EXPECT_EQ(SourceInt(music, AL_SOURCE_STATE), AL_PLAYING);
        EXPECT_EQ(SourceInt(paused, AL_SOURCE_STATE), AL_PAUSED) << "the game's own pause outlives a resume";
        EXPECT_EQ(audio->ChannelState(1), kPaused);
    });
}

TEST_F(AudioDeviceTest, VolumePanAndRateStayWithTheChannelAcrossPlays) {
    std::string blip = Sound("blip.wav", 0.05);
    Run([&] {
        auto* audio = new gxtkAudio();
        gxtkSample* sample = audio->LoadSample(String(blip.c_str()));
        ASSERT_NE(sample, nullptr);
        // Settings made before the channel has a source are kept on the channel and applied when
        // it plays.
        audio->SetVolume(5, 0.5f);  // before the channel has ever played
        audio->SetPan(5, -0.75f);
        audio->SetRate(5, 1.5f);
        audio->SetMusicVolume(0.25f);
        // Two plays: the second checks that a new play does not reset the source's gain, pitch or
        // position.
        for (int play = 0; play < 2; ++play) {
            ASSERT_EQ(audio->PlaySample(sample, 5, 0), 0);
            ALuint source = audio->channels[5].alSource;
            // y starts at 1, so reading 0 proves the position was written.
            ALfloat gain = 0, pitch = 0, x = 0, y = 1, z = 0;
            alGetSourcef(source, AL_GAIN, &gain);
            alGetSourcef(source, AL_PITCH, &pitch);
            alGetSource3f(source, AL_POSITION, &x, &y, &z);
            EXPECT_FLOAT_EQ(gain, 0.5f);
            EXPECT_FLOAT_EQ(pitch, 1.5f);
            // The pan is taken as an angle in radians: x = sin(-0.75), about -0.68, is to the
            // left, and z = -cos(-0.75), about -0.73, is ahead.
            EXPECT_NEAR(x, std::sin(-0.75), 1e-6) << "negative pan is to the left";
            EXPECT_EQ(y, 0);
            EXPECT_NEAR(z, -std::cos(-0.75), 1e-6) << "in front of the listener";
        }
        ALfloat musicGain = 0;
        alGetSourcef(audio->channels[32].alSource, AL_GAIN, &musicGain);
        EXPECT_FLOAT_EQ(musicGain, 0.25f);
        ALint model = 0;
        alGetIntegerv(AL_DISTANCE_MODEL, &model);
        EXPECT_EQ(model, AL_NONE) << "a pan is a direction, never a distance";
    });
}

TEST_F(AudioDeviceTest, ChannelNumbersOutsideTheDeviceDoNothing) {
    std::string loop = Sound("loop.wav", 0.1);
    Run([&] {
        auto* audio = new gxtkAudio();
        gxtkSample* sample = audio->LoadSample(String(loop.c_str()));
        ASSERT_NE(sample, nullptr);
        // The music's channel is 32, so -1, 33, 34 and the extremes of int lie outside every
        // channel. None of these calls may give any sample channel a source, as the loop below
        // checks.
        for (int channel : {-1, 33, 34, INT_MIN, INT_MAX}) {
            SCOPED_TRACE(channel);
            EXPECT_EQ(audio->PlaySample(sample, channel, 1), -1);
            audio->SetVolume(channel, 0.5f);
            audio->SetPan(channel, 1);
            audio->SetRate(channel, 2);
            audio->PauseChannel(channel);
            audio->ResumeChannel(channel);
            audio->StopChannel(channel);
            EXPECT_EQ(audio->ChannelState(channel), kStopped);
        }
        for (int i = 0; i < gxtkAudio::kMusicChannel; ++i) {
            EXPECT_EQ(audio->channels[i].alSource, 0u) << "channel " << i << " was given a source";
        }
        EXPECT_EQ(audio->MusicState(), kStopped);
    });
}

TEST_F(AudioDeviceTest, AnIdleChannelLendsItsSourceWhenOpenALHasNoMore) {
    std::string blip = Sound("blip.wav", 0.05), loop = Sound("loop.wav", 0.1);
    OpenALSetup fourSources;
    fourSources.sources = 4;
    Run(
        [&] {
            auto* audio = new gxtkAudio();  // the music channel takes the first of the four
            gxtkSample* once = audio->LoadSample(String(blip.c_str()));
            gxtkSample* looping = audio->LoadSample(String(loop.c_str()));
            ASSERT_TRUE(once && looping);
            ALuint music = audio->channels[32].alSource;
            ASSERT_NE(music, 0u);
            // Channels 0, 1 and 2 take the three remaining sources. Channel 3 then finds none, and
            // no channel is idle to lend one.
            for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(audio->PlaySample(once, ch, 0), 0);
            ALuint first = audio->channels[0].alSource;
            EXPECT_EQ(audio->PlaySample(once, 3, 0), -1) << "all four sources are busy";
            for (int ch = 0; ch < 3; ++ch) AwaitEnd(audio->channels[ch].alSource);

            // Once the three have ended, channel 3 borrows from channel 0, the lowest idle one.
            // Channel 0 is left without a source until it plays again.
            ASSERT_EQ(audio->PlaySample(once, 3, 0), 0);
            EXPECT_EQ(audio->channels[3].alSource, first) << "the lowest idle channel lends its source";
            EXPECT_EQ(audio->channels[0].alSource, 0u);
            EXPECT_EQ(audio->ChannelState(3), kPlaying);

            // Busy channels keep theirs, and nobody takes the music's.
            AwaitEnd(first);
            // Channels 1 and 2 replay on their own sources and channel 3 on the borrowed one. With
            // all three looping and the music's source reserved, channel 7 finds nothing to take.
            audio->PlaySample(looping, 1, 1);
            audio->PlaySample(looping, 2, 1);
            audio->PlaySample(looping, 3, 1);
            EXPECT_EQ(audio->PlaySample(looping, 7, 1), -1);
            audio->SetVolume(8, 0.5f);  // finds no source either, and does no harm
            ASSERT_EQ(audio->PlayMusic(String(loop.c_str()), 1), 0);
            EXPECT_EQ(audio->channels[32].alSource, music);
            EXPECT_EQ(audio->MusicState(), kPlaying);
        },
        fourSources);
}

TEST_F(AudioDeviceTest, MusicThatCannotBeLoadedSilencesTheOldMusic) {
    std::string loop = Sound("loop.wav", 0.1);
    Run([&] {
        auto* audio = new gxtkAudio();
        ASSERT_EQ(audio->PlayMusic(String(loop.c_str()), 1), 0);
        EXPECT_EQ(audio->MusicState(), kPlaying);
        audio->PauseMusic();
        EXPECT_EQ(audio->MusicState(), kPaused);
        audio->ResumeMusic();
        EXPECT_EQ(audio->MusicState(), kPlaying);
        // A failed load does not leave the old music running: both the music state and the source
        // show it stopped.
        EXPECT_EQ(audio->PlayMusic(String(scratch.Path("missing.ogg").c_str()), 1), -1);
        EXPECT_EQ(audio->MusicState(), kStopped);
        EXPECT_EQ(SourceInt(audio->channels[32].alSource, AL_SOURCE_STATE), AL_STOPPED);
        // The music channel takes music again after the failure.
        ASSERT_EQ(audio->PlayMusic(String(loop.c_str()), 0), 0);
        audio->StopMusic();
        EXPECT_EQ(audio->MusicState(), kStopped);
    });
}

// A load that finds no file still deletes what it can, and makes no buffer whose name could be one just
// deleted (OpenAL hands names out again at once).
void Flush(gxtkAudio* audio) { ASSERT_EQ(audio->LoadSample(String("missing.wav")), nullptr); }

TEST_F(AudioDeviceTest, DiscardedBuffersAreDeletedOnceNoSourceHoldsThem) {
    std::string loop = Sound("loop.wav", 0.1), blip = Sound("blip.wav", 0.05);
    Run([&] {
        auto* audio = new gxtkAudio();
        gxtkSample* held = audio->LoadSample(String(loop.c_str()));
        gxtkSample* ended = audio->LoadSample(String(blip.c_str()));
        gxtkSample* next = audio->LoadSample(String(blip.c_str()));
        ASSERT_TRUE(held && ended && next);
        // The names are copied now because Discard sets the sample's buffer field to 0.
        ALuint heldBuffer = held->buffer, endedBuffer = ended->buffer;
        audio->PlaySample(held, 0, 1);
        audio->PlaySample(ended, 1, 0);
        AwaitEnd(audio->channels[1].alSource);
        held->Discard();
        ended->Discard();
        EXPECT_EQ(held->buffer, 0u);
        EXPECT_TRUE(alIsBuffer(heldBuffer) && alIsBuffer(endedBuffer)) << "deletion waits for a load or play";

        Flush(audio);
        EXPECT_FALSE(alIsBuffer(endedBuffer)) << "a finished source lets go of its buffer";
        EXPECT_TRUE(alIsBuffer(heldBuffer)) << "a playing source keeps its buffer";
        // Discarding a sample does not stop the channel that plays it.
        EXPECT_EQ(audio->ChannelState(0), kPlaying);

        audio->StopChannel(0);
        Flush(audio);
        EXPECT_TRUE(alIsBuffer(heldBuffer)) << "a stopped source still holds its buffer";
        audio->PlaySample(next, 0, 0);  // takes the old buffer off the source
        EXPECT_TRUE(alIsBuffer(heldBuffer)) << "the play flushed before it let go";
        Flush(audio);
        // Only now, with no source holding it, does a flush delete the buffer. Taking it off the
        // source alone was not enough; deletion waits for the next load or play.
        EXPECT_FALSE(alIsBuffer(heldBuffer));
    });
}

TEST_F(AudioDeviceTest, TheCollectorKeepsWhatPlaysAndTakesWhatHasFinished) {
    std::string loop = Sound("loop.wav", 0.1), blip = Sound("blip.wav", 0.05);
    Run([&] {
        new gxtkAudio();
        gxtkAudio* audio = gxtkAudio::audio;  // a root: the device lives for the whole run
        gxtkSample* playing = audio->LoadSample(String(loop.c_str()));
        gxtkSample* finished = audio->LoadSample(String(blip.c_str()));
        // other loops on channel 2 so that, later, playing it on channel 0 gives that channel a
        // different buffer.
        gxtkSample* other = audio->LoadSample(String(loop.c_str()));
        ASSERT_TRUE(playing && finished && other);
        ALuint playingBuffer = playing->buffer, finishedBuffer = finished->buffer;
        audio->PlaySample(playing, 0, 1);
        audio->PlaySample(finished, 1, 0);
        audio->PlaySample(other, 2, 1);
        AwaitEnd(audio->channels[1].alSource);
        // Nothing but the device refers to the samples now.
        gc_collect_all();
        gc_collect_all();
        gc_flush_free(INT64_MAX);  // destroy all garbage now rather than bit by bit

        Flush(audio);
        EXPECT_FALSE(alIsBuffer(finishedBuffer))
            << "the finished sample was reclaimed and its buffer deleted";
        // Had the playing sample been reclaimed too, its buffer would go as soon as the source let go.
        audio->StopChannel(0);
        audio->PlaySample(other, 0, 0);
        Flush(audio);
        EXPECT_TRUE(alIsBuffer(playingBuffer));
        // The sample object is intact, with its buffer field unchanged, so the collector kept it
        // while its channel played.
        EXPECT_EQ(playing->buffer, playingBuffer);
    });
}

TEST_F(AudioDeviceTest, WithoutASoundDeviceTheGameRunsOnSilently) {
    std::string loop = Sound("loop.wav", 0.1);
    OpenALSetup noDevice;
    // A driver name that OpenAL Soft does not have, so no device opens.
    noDevice.driver = "no-such-backend";
    Run(
        [&] {
            auto* audio = new gxtkAudio();
            EXPECT_EQ(audio->alcDevice, nullptr);
            gxtkSample* sample = audio->LoadSample(String(loop.c_str()));
            EXPECT_EQ(sample, nullptr) << "there is nothing to hold it";
            // A sample built here rather than loaded is refused as well: without a device,
            // PlaySample returns -1.
            EXPECT_EQ(audio->PlaySample(new gxtkSample(), 0, 0), -1);
            EXPECT_EQ(audio->PlayMusic(String(loop.c_str()), 1), -1);
            EXPECT_EQ(audio->MusicState(), kStopped);
            audio->SetVolume(0, 0.5f);
            audio->SetPan(0, 0.5f);
            audio->SetRate(0, 2);
            audio->Suspend();
            audio->Resume();
            audio->StopChannel(0);
            EXPECT_EQ(audio->ChannelState(0), kStopped);
        },
        noDevice);
    // The child's only output is the single line the device prints when alcOpenDevice fails; Run
    // has already checked that the exit code was 0.
    EXPECT_EQ(out, "OpenAl error: alcOpenDevice failed\n");
}

}  // namespace
