// What the sound device really plays, recorded by OpenAL Soft's wave backend (stereo floats at 44.1 kHz,
// in real time) and measured: frequency and length of a tone, loops, pauses, volume, pan and music.
// Times are measured in the recording itself, so a slow machine stretches the silences, not the sounds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "device/audio.h"
#include "host/headless.h"
#include "tests/device/audio_support.h"

namespace {

using namespace audiotest;

// Indexes into Recording::samples; Listen always leaves exactly two channels there, so both
// indexes stay valid even when the recording's own shape is wrong.
constexpr size_t kLeft = 0, kRight = 1;
// Frames a sound may gain or lose at its edges, where it rises out of or falls into the silence threshold.
constexpr double kLengthSlack = 100;

// The wave backend records in real time, so every wait here becomes that much silence in the
// recording.
void Wait(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Seconds to frames at kRate, rounded to the nearest frame: at 44.1 kHz, 0.25 s gives 11025
// frames.
size_t Frames(double seconds) { return size_t(std::lround(seconds * kRate)); }

class AudioOutputTest : public ::testing::Test {
protected:
    // Runs `body` on a fresh device that records to a file, closes the device so that every frame is
    // written, and reads the recording.
    Recording Listen(const std::function<void(gxtkAudio*)>& body) {
        // The wave backend is told to write into the scratch directory, so each Listen call
        // records to the same out.wav path.
        OpenALSetup setup;
        setup.driver = "wave";
        setup.waveFile = scratch.Path("out.wav");
        ChildResult r = WithOpenAL(scratch, setup, [&] {
            NxHeadlessGame host;
            auto* audio = new gxtkAudio();
            ASSERT_NE(audio->alcContext, nullptr);
            body(audio);
            // The context is released before it is destroyed, and the device is closed last; this
            // order is what lets the backend flush its last frames.
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(audio->alcContext);
            alcCloseDevice(audio->alcDevice);
        });
        // A failed ASSERT inside the body shows up here as a nonzero exit code, with the body's
        // output and errors attached to the failure.
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        Recording rec = ReadRecording(setup.waveFile);
        EXPECT_EQ(rec.rate, kRate);
        EXPECT_EQ(rec.channels, 2);
        // Those expectations have already failed, but the resize keeps the tests' kLeft and kRight
        // indexing in bounds.
        if (rec.channels != 2) rec.samples.resize(2);
        return rec;
    }
    String Sound(const std::string& name, const std::string& bytes) const {
        return String(scratch.Write(name, bytes).c_str());
    }

    Scratch scratch;
};

// Waits for the channel's sound to end by itself, and a little longer.
void AwaitEnd(gxtkAudio* audio, int channel) {
    // Polls every 10 ms, giving up after 500 tries (about 5 s). The extra 0.1 s leaves silence
    // after the sound, so SoundSpans sees consecutive sounds as separate spans.
    for (int i = 0; i < 500 && audio->ChannelState(channel) != gxtkChannelState::Stopped; ++i) Wait(0.01);
    Wait(0.1);
}

TEST_F(AudioOutputTest, ToneFilesPlayAtTheirPitchForTheirLength) {
    struct Case {
        const char* name;
        std::string wav;
        float rate;
        double hz, seconds;
    };
    // The expected pitch and length are what should come out after the rate is applied. At rate 2,
    // the 330 Hz, 0.4 s tone must sound as 660 Hz for 0.2 s.
    const Case cases[] = {
        {"16-bit mono", SineWav(440, 0.5), 1, 440, 0.5},
        {"8-bit stereo", SineWav(440, 0.3, 2, 8), 1, 440, 0.3},
        {"22050 Hz", Riff(Fmt(1, 22050, 16) + Chunk("data", Sine(440, 22050 / 4, 1, 16, 0.5, 22050))), 1, 440,
         0.25},
        {"at twice the rate", SineWav(330, 0.4), 2, 660, 0.2},
    };
    Recording rec = Listen([&](gxtkAudio* audio) {
        for (const Case& c : cases) {
            gxtkSample* sample = audio->LoadSample(Sound("tone.wav", c.wav));
            ASSERT_NE(sample, nullptr);
            // Each case sets its own rate before playing, so the doubled rate of one case never
            // carries over to another on channel 0.
            audio->SetRate(0, c.rate);
            ASSERT_EQ(audio->PlaySample(sample, 0, 0), 0);
            AwaitEnd(audio, 0);
        }
    });
    // Because of the silence AwaitEnd leaves, there is one span per case; the count check catches
    // sounds that merged together or never played.
    std::vector<Span> spans = SoundSpans(rec.samples[kLeft]);
    ASSERT_EQ(spans.size(), std::size(cases));
    for (size_t i = 0; i < spans.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const Span& s = spans[i];
        EXPECT_NEAR(double(s.Length()), double(Frames(c.seconds)), kLengthSlack) << "frames of sound";
        EXPECT_NEAR(Frequency(rec.samples[kLeft], s.begin, s.end, kRate), c.hz, 1);
        // Straight ahead: both sides alike.
        EXPECT_NEAR(Peak(rec.samples[kLeft], s.begin, s.end), Peak(rec.samples[kRight], s.begin, s.end),
                    0.01);
        // Without this check, the left-right equality would also pass if both sides were silent.
        EXPECT_GT(Peak(rec.samples[kLeft], s.begin, s.end), 0.2);
    }
}

TEST_F(AudioOutputTest, ALoopPlaysOnUntilStopped) {
    Recording rec = Listen([&](gxtkAudio* audio) {
        gxtkSample* sample = audio->LoadSample(Sound("loop.wav", SineWav(440, 0.1)));  // 44 whole cycles
        ASSERT_NE(sample, nullptr);
        audio->PlaySample(sample, 0, 1);
        Wait(0.6);
        // The loop is still playing after 0.6 s, well past the sample's own 0.1 s.
        EXPECT_EQ(audio->ChannelState(0), gxtkChannelState::Playing);
        audio->StopChannel(0);
        Wait(0.1);
    });
    // The argument 16 is the same one the music test passes for a sound that must not break off.
    std::vector<Span> spans = SoundSpans(rec.samples[kLeft], 16);
    ASSERT_EQ(spans.size(), 1u) << "no break in the loop";
    EXPECT_GE(spans[0].Length(), Frames(0.5)) << "five times the sound's own length, at least";
    EXPECT_NEAR(Frequency(rec.samples[kLeft], spans[0].begin, spans[0].end, kRate), 440, 1);
}

TEST_F(AudioOutputTest, PausesSilenceTheChannelAndResumeGoesOnWhereItStopped) {
    struct Case {
        const char* name;
        void (*pause)(gxtkAudio*);
        void (*resume)(gxtkAudio*);
    };
    // The first case pauses a single channel; the second suspends the whole device.
    const Case cases[] = {
        {"the game's pause", [](gxtkAudio* a) { a->PauseChannel(0); },
         [](gxtkAudio* a) { a->ResumeChannel(0); }},
        {"the device's suspension", [](gxtkAudio* a) { a->Suspend(); }, [](gxtkAudio* a) { a->Resume(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording rec = Listen([&](gxtkAudio* audio) {
            gxtkSample* sample = audio->LoadSample(Sound("tone.wav", SineWav(440, 0.6)));
            ASSERT_NE(sample, nullptr);
            audio->PlaySample(sample, 0, 0);
            Wait(0.2);
            c.pause(audio);
            Wait(0.3);
            c.resume(audio);
            AwaitEnd(audio, 0);
        });
        std::vector<Span> spans = SoundSpans(rec.samples[kLeft]);
        ASSERT_EQ(spans.size(), 2u);
        // The pause lasted 0.3 s; the 0.05 s margin allows for the edges of the silence threshold.
        EXPECT_GE(spans[1].begin - spans[0].end, Frames(0.25)) << "silence while paused";
        // If resuming restarted the sound instead, the two parts would add up to about 0.8 s (0.2
        // + 0.6) rather than 0.6 s.
        EXPECT_NEAR(double(spans[0].Length() + spans[1].Length()), double(Frames(0.6)), kLengthSlack)
            << "the two parts make the sound once";
    }
}

TEST_F(AudioOutputTest, HalfVolumeHalvesTheAmplitude) {
    Recording rec = Listen([&](gxtkAudio* audio) {
        gxtkSample* sample = audio->LoadSample(Sound("tone.wav", SineWav(440, 0.2)));
        ASSERT_NE(sample, nullptr);
        // The volume is set while the channel is still unused; channel 0 plays first at full
        // volume as the reference.
        audio->SetVolume(1, 0.5f);  // before channel 1 ever plays
        audio->PlaySample(sample, 0, 0);
        AwaitEnd(audio, 0);
        audio->PlaySample(sample, 1, 0);
        AwaitEnd(audio, 1);
    });
    std::vector<Span> spans = SoundSpans(rec.samples[kLeft]);
    ASSERT_EQ(spans.size(), 2u);
    float full = Peak(rec.samples[kLeft], spans[0].begin, spans[0].end);
    float half = Peak(rec.samples[kLeft], spans[1].begin, spans[1].end);
    EXPECT_GT(full, 0.2);
    // Comparing the ratio of the two peaks keeps the result independent of the mixer's overall
    // gain.
    EXPECT_NEAR(half / full, 0.5, 0.01);
}

TEST_F(AudioOutputTest, PanPlacesTheSoundLeftOrRight) {
    // These are the two extreme pan values; each should put the whole sound on a single side.
    const float panLeft = -std::numbers::pi_v<float> / 2, panRight = std::numbers::pi_v<float> / 2;
    Recording rec = Listen([&](gxtkAudio* audio) {
        gxtkSample* sample = audio->LoadSample(Sound("tone.wav", SineWav(440, 0.2)));
        ASSERT_NE(sample, nullptr);
        for (float pan : {panLeft, panRight}) {
            audio->SetPan(0, pan);
            audio->PlaySample(sample, 0, 0);
            AwaitEnd(audio, 0);
        }
    });
    std::vector<Span> left = SoundSpans(rec.samples[kLeft]), right = SoundSpans(rec.samples[kRight]);
    // A single span on each side means each sound stayed below the threshold on the opposite side.
    ASSERT_EQ(left.size(), 1u) << "the first sound only, on the left";
    ASSERT_EQ(right.size(), 1u) << "the second sound only, on the right";
    EXPECT_LT(left[0].end, right[0].begin);
}

TEST_F(AudioOutputTest, MusicPlaysOnItsOwnChannelBesideTheEffects) {
    Recording rec = Listen([&](gxtkAudio* audio) {
        // The tune is written directly, because PlayMusic takes its path from scratch.Path rather
        // than going through Sound.
        scratch.Write("tune.ogg", SineOgg(1, 0.5));
        gxtkSample* effect = audio->LoadSample(Sound("effect.wav", SineWav(1000, 0.15, 1, 16, 0.3)));
        ASSERT_NE(effect, nullptr);
        ASSERT_EQ(audio->PlayMusic(String(scratch.Path("tune.ogg").c_str()), 1), 0);
        Wait(0.3);
        // Every effect channel below kMusicChannel is filled. The music keeps playing only if it
        // uses a channel of its own.
        for (int channel = 0; channel < gxtkAudio::kMusicChannel; ++channel)
            audio->PlaySample(effect, channel, 0);
        // All effect channels play the same sample and start together, so waiting on channel 0
        // alone is enough.
        AwaitEnd(audio, 0);
        Wait(0.3);
        EXPECT_EQ(audio->MusicState(), gxtkChannelState::Playing);
        audio->StopMusic();
        Wait(0.1);
    });
    std::vector<float>& s = rec.samples[kLeft];
    std::vector<Span> spans = SoundSpans(s, 16);
    ASSERT_EQ(spans.size(), 1u) << "the music never broke off";
    const Span& music = spans[0];
    // The tune is 0.5 s long but plays with looping on, and it is only stopped after about 0.85 s
    // of waits.
    ASSERT_GT(music.Length(), Frames(0.7));
    // The first 0.2 s is before the effects start at 0.3 s. The last 0.2 s comes after the effects
    // have ended and a further 0.3 s has passed.
    EXPECT_NEAR(Frequency(s, music.begin, music.begin + Frames(0.2), kRate), 440, 2) << "the tune alone";
    EXPECT_NEAR(Frequency(s, music.end - Frames(0.2), music.end, kRate), 440, 2) << "the tune again";
    float tuneAlone = Peak(s, music.begin, music.begin + Frames(0.2));
    EXPECT_GT(Peak(s, music.begin, music.end), 2 * tuneAlone) << "32 effects on top of it, for a while";
}

}  // namespace
