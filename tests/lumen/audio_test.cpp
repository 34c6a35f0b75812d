// The audio module over the real sound device (OpenAL Soft's silent backend in the test run).
#include <fstream>

#include "tests/lumen/harness.h"

namespace {

using namespace lumen;
using Audio = LumenTest;

// Writes a 0.1-second mono PCM WAV: 4410 16-bit frames at 44100 Hz, a byte rate of 44100 * 2 =
// 88200, a data chunk of 8820 bytes and a RIFF size of 36 + 8820. The samples rise in steps of 300
// and wrap every 100 frames.
std::string WriteTone(const std::string& name) {
    std::string path = testing::TempDir() + name + ".wav";
    const int frames = 4410;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4), u32(36 + frames * 2), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(44100),
        u32(88200), u16(2), u16(16), out.write("data", 4), u32(frames * 2);
    for (int i = 0; i < frames; ++i) u16(static_cast<uint16_t>(i % 100 * 300));
    return path;
}

// A missing sound loads as null; playing null on a channel leaves it stopped (state 0).
TEST_F(Audio, SoundsPlayOnChannelsAndMusicReportsMissingFiles) {
    host.Start();
    audio::Sound* sound = audio::LoadSound(String(WriteTone("beep").c_str()));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(audio::LoadSound(String("/nonexistent/beep.wav")), nullptr);
    audio::SetChannelVolume(5, 0.5f);
    audio::PlaySound(sound, 5, 1);
    EXPECT_EQ(audio::ChannelState(5), 1);
    audio::PlaySound(nullptr, 0, 0);
    EXPECT_EQ(audio::ChannelState(0), 0);
    audio::StopChannel(5);
    EXPECT_EQ(audio::ChannelState(5), 0);

    EXPECT_EQ(audio::PlayMusic(String(WriteTone("tune").c_str()), 1), 0);
    EXPECT_EQ(audio::MusicState(), 1);
    // PlayMusic returns -1 for a missing file, and the music already playing is stopped either
    // way.
    EXPECT_EQ(audio::PlayMusic(String("/nonexistent/tune.ogg"), 1), -1);
    EXPECT_EQ(audio::MusicState(), 0) << "the old music was stopped first";
}

}  // namespace
