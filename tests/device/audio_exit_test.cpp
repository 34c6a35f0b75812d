// The sound device at the end of the process: however the program exits, the device last opened is
// closed, so OpenAL reports nothing left open and the wave backend finishes its file's header.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "device/audio.h"
#include "host/headless.h"
#include "tests/device/audio_support.h"

namespace {

using namespace audiotest;

uint32_t U32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

TEST(AudioExit, TheDeviceClosesQuietlyAtExitAndTheRecordingGetsItsHeader) {
    Scratch scratch;
    OpenALSetup setup;
    setup.driver = "wave";
    setup.waveFile = scratch.Path("out.wav");
    std::string tone = scratch.Write("tone.wav", SineWav(440, 0.2));
    ChildResult r = WithOpenAL(scratch, setup, [&] {
        NxHeadlessGame host;
        auto* audio = new gxtkAudio();
        ASSERT_NE(audio->alcContext, nullptr);
        audio->PlaySample(audio->LoadSample(String(tone.c_str())), 0, 1);  // still looping at the end
        ASSERT_EQ(audio->PlayMusic(String(tone.c_str()), 1), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::exit(0);  // as quitting the game does
    });
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("alc_cleanup"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not deleted"), std::string::npos) << r.err;

    std::ifstream in(setup.waveFile, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(U32At(bytes, 4), bytes.size() - 8) << "the RIFF size";
    size_t data = bytes.find("data", 12);
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(U32At(bytes, data + 4), bytes.size() - data - 8) << "the data size";
    EXPECT_GT(ReadRecording(setup.waveFile).samples.at(0).size(), size_t{kRate / 10}) << "sound was recorded";
}

}  // namespace
