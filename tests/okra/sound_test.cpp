// Sound effects and tunes on the real sound device: slot paths, the 32-channel ring, pitch, volume and pan
// clamps read back from the OpenAL sources, the tune's states, and what an effect sounds like through
// OpenAL Soft's wave backend.
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "std/random.h"
#include "tests/device/audio_support.h"
#include "tests/okra/okra_fixture.h"

namespace {

using namespace okra;

ALuint Source(int channel) { return lumen::audio::device->channels[channel].alSource; }

float SourceFloat(int channel, ALenum what) {
    float v = -1;
    alGetSourcef(Source(channel), what, &v);
    return v;
}

ALint BufferSize(lumen::audio::Sound* sound) {
    ALint size = -1;
    alGetBufferi(sound->sample->buffer, AL_SIZE, &size);
    return size;
}

// Each test runs in a new program of its own, on one device in a child process, as the game has one
// device per process. Two things of the process would otherwise leak between tests: the device layer
// deletes the buffers of collected samples by name at its next load (a name from an earlier device may
// by then name a new buffer), and OpenAL Soft reads its configuration (the backend) once per process.
class Sound : public ::testing::Test {
protected:
    // True when the current test has just run in a new program (its result checked here); the test's
    // body then runs in that program only.
    bool RanInNewProgram() {
        if (std::getenv(kNewProgram)) return false;
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        ChildResult r = RunChild([&] {
            setenv(kNewProgram, "1", 1);
            execl("/proc/self/exe", "okra-tests", filter.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        });
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out;
        return true;
    }
    static constexpr const char* kNewProgram = "OKRA_SOUND_TEST_PROGRAM";

    void InFreshProcess(const std::function<void()>& body, const audiotest::OpenALSetup& setup = {}) {
        ChildResult r = audiotest::WithOpenAL(scratch, setup, [&] {
            NxHeadlessGame host;
            lumen::InitGlobals();
            okra::InitGlobals();
            static Global<Ref<OkraFixtureApp>> keep;
            keep = new OkraFixtureApp;
            host.Start();
            SetGameNumber(545);
            SetDefaults();
            body();
        });
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    audiotest::Scratch scratch;
};

TEST_F(Sound, SlotsLoadFromTheGamesFolderOrTheCommonOne) {
    if (RanInNewProgram()) return;
    InFreshProcess([] {
        struct Case {
            int slot, file;
            const char* path;  // nullptr: nothing is loaded
        };
        const Case cases[] = {
            {3, 12, "545/sfx/012.wav"}, {5, -1, "545/sfx/005.wav"},
            {96, -1, "common/096.wav"}, {4, 98, "common/098.wav"},
            {7, 100, nullptr},          {8, 10, nullptr},  // 545/sfx/010.wav is absent
        };
        for (const Case& c : cases) {
            OKRA_SFX.At(c.slot) = lumen::audio::LoadSound(String("common/099.wav"));  // something to replace
            LoadSFX(c.slot, c.file);
            lumen::audio::Sound* got = OKRA_SFX.At(c.slot);
            SCOPED_TRACE(testing::Message() << "LoadSFX(" << c.slot << ", " << c.file << ")");
            if (!c.path) {
                EXPECT_EQ(got, nullptr) << "the slot is cleared first";
                continue;
            }
            ASSERT_NE(got, nullptr);
            lumen::audio::Sound* direct = lumen::audio::LoadSound(String(c.path));
            ASSERT_NE(direct, nullptr);
            EXPECT_EQ(BufferSize(got), BufferSize(direct));
        }
    });
}

TEST_F(Sound, EffectsTakeTheNextOf32ChannelsEvenWhenSilent) {
    if (RanInNewProgram()) return;
    InFreshProcess([] {
        LoadSFX(5);
        for (int n = 1; n <= 33; ++n) {
            PlaySFX(5, 1, 1, 0);
            ASSERT_EQ(OKRA_LChan, n % 32);
            ASSERT_EQ(lumen::audio::ChannelState(n % 32), gxtkChannelState::Playing) << n;
        }
        OKRA_Set.At(kSetSfx) = 0;
        PlaySFX(5, 1, 1, 0);
        EXPECT_EQ(OKRA_LChan, 2) << "a silent effect still takes a channel";
        EXPECT_EQ(SourceFloat(2, AL_GAIN), 0);

        int seed = lumen::random::Seed;
        PlaySFX(60, -1, 1, 0);  // an empty slot
        EXPECT_EQ(OKRA_LChan, 2) << "an empty slot plays nothing";
        EXPECT_NE(lumen::random::Seed, seed) << "but its random pitch is still drawn";
    });
}

TEST_F(Sound, PitchVolumeAndPanAreClamped) {
    if (RanInNewProgram()) return;
    InFreshProcess([] {
        LoadSFX(5);
        LoadSFX(98);
        struct Case {
            int slot;
            float pitch, vol, pan;
            int setting;
            float wantPitch, wantGain, wantPanX;
            int wantSetting;
        };
        const Case cases[] = {
            {5, 5, 1, 0, 7, 3, 0.7f * 0.99f, 0, 7},         {5, 0.1f, 0.5f, 0, 7, 0.4f, 0.35f, 0, 7},
            {98, -1, 2, 0, 7, 1, 0.7f * 0.99f, 0, 7},  // interface sounds keep pitch 1
            {5, 1, 1, 3, 14, 1, 0.99f, std::sin(1.0f), 10}, {5, 1, -1, -2, -3, 1, 0, std::sin(-1.0f), 0},
        };
        for (const Case& c : cases) {
            OKRA_Set.At(kSetSfx) = c.setting;
            PlaySFX(c.slot, c.pitch, c.vol, c.pan);
            SCOPED_TRACE(testing::Message() << "PlaySFX(" << c.slot << ", " << c.pitch << ", " << c.vol
                                            << ", " << c.pan << ") at setting " << c.setting);
            EXPECT_FLOAT_EQ(SourceFloat(OKRA_LChan, AL_PITCH), c.wantPitch);
            EXPECT_NEAR(SourceFloat(OKRA_LChan, AL_GAIN), c.wantGain, 1e-6);
            float pos[3] = {};
            alGetSource3f(Source(OKRA_LChan), AL_POSITION, &pos[0], &pos[1], &pos[2]);
            EXPECT_NEAR(pos[0], c.wantPanX, 1e-6);
            EXPECT_EQ(OKRA_Set.At(kSetSfx), c.wantSetting) << "the clamp is stored back";
        }
    });
}

TEST_F(Sound, ARandomPitchIsDrawnBetween07And13) {
    if (RanInNewProgram()) return;
    InFreshProcess([] {
        LoadSFX(5);
        for (int n = 0; n < 50; ++n) {
            int seed = lumen::random::Seed;
            PlaySFX(5, -1, 1, 0);
            lumen::random::Seed = seed;
            float want = lumen::random::Rnd(0.7f, 1.3f);
            ASSERT_FLOAT_EQ(SourceFloat(OKRA_LChan, AL_PITCH), want);
            ASSERT_TRUE(want >= 0.7f && want <= 1.3f);
        }
    });
}

TEST_F(Sound, TheTunePlaysPausesResumesAndRestarts) {
    if (RanInNewProgram()) return;
    InFreshProcess([] {
        using lumen::audio::MusicState;
        ResumeTune();
        EXPECT_EQ(OKRA_MusicPlaying, 0) << "nothing to resume";
        PlayTune(String("knot"), 1);
        EXPECT_EQ(OKRA_MusicPlaying, 1);
        EXPECT_EQ(MusicState(), gxtkChannelState::Playing);
        EXPECT_NEAR(SourceFloat(gxtkAudio::kMusicChannel, AL_GAIN), 7 * 0.0999f, 1e-6);
        ResumeTune();
        EXPECT_EQ(OKRA_MusicPlaying, 1);
        PauseTune();
        PauseTune();
        EXPECT_EQ(OKRA_MusicPlaying, 2);
        EXPECT_EQ(MusicState(), gxtkChannelState::Paused);
        ResumeTune();
        EXPECT_EQ(OKRA_MusicPlaying, 1);
        EXPECT_EQ(MusicState(), gxtkChannelState::Playing);
        StopTune();
        EXPECT_EQ(OKRA_MusicPlaying, 0);
        EXPECT_EQ(MusicState(), gxtkChannelState::Stopped);

        OKRA_Set.At(kSetMusic) = 12;
        PlayTune(String("-1"), 1);
        EXPECT_EQ(OKRA_LastTune, String("knot")) << "-1 restarts the last tune";
        EXPECT_EQ(MusicState(), gxtkChannelState::Playing);
        EXPECT_EQ(OKRA_Set.At(kSetMusic), 10);
        PlayTune(String(), 1);
        EXPECT_EQ(OKRA_LastTune, String("knot")) << "an empty name changes nothing";
    });
}

TEST_F(Sound, BeforeAnyTuneMinusOneIsAFileName) {
    if (RanInNewProgram()) return;
    InFreshProcess([] {
        PlayTune(String("-1"), 1);
        EXPECT_EQ(OKRA_LastTune, String("-1"));
        EXPECT_EQ(lumen::audio::MusicState(), gxtkChannelState::Stopped) << "545/sfx/-1.ogg does not exist";
    });
}

// Heard through the wave backend: an effect asked for at pitch 5 plays a 400 Hz sine at 1200 Hz.
TEST_F(Sound, AnEffectIsHeardAtItsClampedRate) {
    if (RanInNewProgram()) return;
    using namespace audiotest;
    std::string wav = scratch.Write("tone.wav", SineWav(400, 0.6));
    OpenALSetup setup;
    setup.driver = "wave";
    setup.waveFile = scratch.Path("out.wav");
    InFreshProcess(
        [&] {
            OKRA_Set.At(kSetSfx) = 10;
            OKRA_SFX.At(1) = lumen::audio::LoadSound(String(wav.c_str()));
            ASSERT_NE(OKRA_SFX.At(1).get(), nullptr);
            PlaySFX(1, 5, 1, 0);
            for (int i = 0; i < 300 && lumen::audio::ChannelState(OKRA_LChan) != gxtkChannelState::Stopped;
                 ++i)
                usleep(10000);
            usleep(200000);
            gxtkAudio* audio = lumen::audio::device;  // closed, so that every frame reaches the file
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(audio->alcContext);
            alcCloseDevice(audio->alcDevice);
        },
        setup);
    Recording rec = ReadRecording(setup.waveFile);
    ASSERT_EQ(rec.channels, 2);
    std::vector<Span> spans = SoundSpans(rec.samples[0]);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(Frequency(rec.samples[0], spans[0].begin, spans[0].end, rec.rate), 1200, 12);
    EXPECT_NEAR(static_cast<double>(spans[0].Length()) / rec.rate, 0.2, 0.01) << "three times as fast";
}

}  // namespace
