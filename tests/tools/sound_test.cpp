// The sound effects and the tune: 16-bit 44.1 kHz, audible, never clipping, of the right length, and
// the tune joins its end to its start without a click.
#include <gtest/gtest.h>

#include <cmath>
#include <cctype>
#include <cstdlib>
#include <string>

#include "tests/tools/datafiles.h"

namespace {

// Largest positive 16-bit sample. Rms, Offset and the peak limits are all measured against it.
constexpr int kFullScale = 32767;

struct Effect {
    const char* name;
    double maxSeconds;
};

class EffectTest : public testing::TestWithParam<Effect> {};

// Root mean square as a fraction of full scale: a square wave at half scale gives 0.5. An empty
// vector gives 0 instead of dividing by zero.
double Rms(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size())) / kFullScale;
}

// Mean of the samples as a fraction of full scale: a sound must swing around zero.
double Offset(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s) sum += v;
    return s.empty() ? 0 : sum / double(s.size()) / kFullScale;
}

// Converting to int before taking the magnitude lets -32768 count as 32768 without overflowing.
int Peak(const std::vector<int16_t>& s) {
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
    return peak;
}

TEST_P(EffectTest, IsAudibleUnclippedAndShort) {
    const Effect& e = GetParam();
    cctest::Audio a = cctest::ReadWav(e.name);
    ASSERT_TRUE(a.ok) << e.name << " is missing or not a 16-bit PCM WAV";
    EXPECT_EQ(a.bits, 16);
    EXPECT_EQ(a.rate, 44100);
    EXPECT_EQ(a.channels, 1);
    EXPECT_GT(a.Seconds(), 0.03) << e.name;
    EXPECT_LT(a.Seconds(), e.maxSeconds) << e.name;
    EXPECT_GT(Rms(a.samples), 0.02) << e.name << " is (nearly) silent";
    // The limit is 32767 * 95 / 100 = 31128 in integer arithmetic.
    EXPECT_LT(Peak(a.samples), kFullScale * 95 / 100) << e.name << " reaches full scale";
    EXPECT_LT(std::abs(Offset(a.samples)), 0.01) << e.name << " is off centre";
    // It starts and ends at rest: no click when it is cut in or out.
    EXPECT_LT(std::abs(a.samples.front()), 300) << e.name;
    EXPECT_LT(std::abs(a.samples.back()), 300) << e.name;
}

// Each effect is paired with its upper length in seconds; only 096 may run up to three. The name
// generator maps every character that is not a letter or digit to '_', so "common/095.wav" becomes
// "common_095_wav".
INSTANTIATE_TEST_SUITE_P(
    Data, EffectTest,
    testing::Values(Effect{"common/095.wav", 1}, Effect{"common/096.wav", 3}, Effect{"common/097.wav", 1},
                    Effect{"common/098.wav", 1}, Effect{"common/099.wav", 1}, Effect{"545/sfx/001.wav", 1},
                    Effect{"545/sfx/002.wav", 1}, Effect{"545/sfx/003.wav", 1}, Effect{"545/sfx/004.wav", 1},
                    Effect{"545/sfx/005.wav", 1}, Effect{"545/sfx/006.wav", 1}, Effect{"545/sfx/007.wav", 1},
                    Effect{"545/sfx/008.wav", 1}, Effect{"545/sfx/011.wav", 1}, Effect{"545/sfx/012.wav", 1},
                    Effect{"545/sfx/013.wav", 1}, Effect{"545/sfx/014.wav", 1}, Effect{"545/sfx/015.wav", 1},
                    Effect{"545/sfx/016.wav", 1}),
    [](const auto& info) {
        std::string name;
        // The cast to unsigned char keeps bytes above 127 from reaching isalnum as negative
        // values.
        for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// Checks every pair drawn from 005 to 008, six pairs in all. The names are built as "00" plus one
// digit, so they only hold for single-digit numbers.
TEST(HurtSounds, FourVariantsDiffer) {
    for (int a = 5; a <= 8; ++a)
        for (int b = a + 1; b <= 8; ++b)
            EXPECT_NE(cctest::ReadWav("545/sfx/00" + std::to_string(a) + ".wav").samples,
                      cctest::ReadWav("545/sfx/00" + std::to_string(b) + ".wav").samples);
}

class Tune : public testing::Test {
protected:
    // The tune is decoded once and shared by both tests. The suite owns the pointer and frees it
    // in TearDownTestSuite.
    static void SetUpTestSuite() { tune = new cctest::Audio(cctest::ReadOgg("545/sfx/knot.ogg")); }
    static void TearDownTestSuite() { delete tune; }
    static cctest::Audio* tune;
};
cctest::Audio* Tune::tune = nullptr;

TEST_F(Tune, DecodesToFortyToNinetySecondsOfMusic) {
    ASSERT_TRUE(tune->ok);
    EXPECT_EQ(tune->rate, 44100);
    EXPECT_GE(tune->Seconds(), 40);
    EXPECT_LE(tune->Seconds(), 90);
    EXPECT_GT(Rms(tune->samples), 0.05);
    // Strictly below full scale: a sample of -32768 counts as 32768 and fails as well.
    EXPECT_LT(Peak(tune->samples), kFullScale);
    EXPECT_LT(std::abs(Offset(tune->samples)), 0.005);
}

// Samples are interleaved, so channel c of frame f is at f * ch + c. The index is taken modulo
// frames, which makes frame 'frames' the same as frame 0.
TEST_F(Tune, EndJoinsStartWithoutAJump) {
    ASSERT_TRUE(tune->ok);
    const int ch = tune->channels;
    const size_t frames = tune->samples.size() / ch;
    // This leaves the 64-frame windows at each end well apart from each other.
    ASSERT_GT(frames, 1000u);
    auto at = [&](size_t frame, int c) { return int(tune->samples[(frame % frames) * ch + c]); };
    for (int c = 0; c < ch; ++c) {
        // The largest step between neighbouring samples on either side of the seam...
        int neighbours = 0;
        // Gives 63 steps inside the last 64 frames; the loop below gives 63 steps inside the first
        // 64.
        for (size_t i = frames - 64; i < frames - 1; ++i) neighbours = std::max(neighbours, std::abs(at(i + 1, c) - at(i, c)));
        for (size_t i = 0; i < 63; ++i) neighbours = std::max(neighbours, std::abs(at(i + 1, c) - at(i, c)));
        // ...bounds the step across it.
        int seam = std::abs(at(0, c) - at(frames - 1, c));
        // If the largest neighbouring step is 200, the seam may jump by up to 200 * 3 / 2 + 64 =
        // 364. The constant 64 leaves room for quiet passages, where neighbouring steps are close
        // to zero.
        EXPECT_LE(seam, neighbours * 3 / 2 + 64) << "channel " << c << " jumps at the loop point";
    }
}

}  // namespace
