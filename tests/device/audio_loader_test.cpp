// The WAV and Ogg Vorbis loaders on files the tests write: what loads with which shape and samples,
// what is refused, and that a size field larger than the file costs no memory and no read past the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "device/audio.h"
#include "device/oggloader.h"
#include "device/wavloader.h"
#include "host/headless.h"
#include "tests/device/audio_support.h"

namespace {

using namespace audiotest;

struct Loaded {
    unsigned char* samples = nullptr;
    int length = -7, channels = -7, format = -7, hertz = -7;
    ~Loaded() { std::free(samples); }
    std::string Bytes() const {
        return samples ? std::string(reinterpret_cast<char*>(samples), size_t(length) * channels * format)
                       : "";
    }
};

using Loader = unsigned char* (*)(std::FILE*, int*, int*, int*, int*);

void Load(Loader loader, const std::string& path, Loaded& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    out.samples = loader(f, &out.length, &out.channels, &out.format, &out.hertz);
    std::fclose(f);
}

struct Refused {
    const char* name;
    std::string bytes;
};

void ExpectNothingLoads(Loader loader, const std::vector<Refused>& cases) {
    Scratch scratch;
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded got;
        Load(loader, scratch.Write("refused", c.bytes), got);
        EXPECT_EQ(got.samples, nullptr);
    }
}

// The largest virtual size the process has had so far, in bytes, and its size now.
void VmFigures(int64_t* peak, int64_t* size) {
    std::ifstream status("/proc/self/status");
    std::string key;
    int64_t kb;
    while (status >> key) {
        if (key == "VmPeak:" && status >> kb) *peak = kb * 1024;
        if (key == "VmSize:" && status >> kb) *size = kb * 1024;
    }
}

TEST(WavLoaderTest, PcmFilesLoadWithTheirShapeAndSamples) {
    Scratch scratch;
    std::string list = Chunk("LIST", "INFOISFT" + U32(6) + std::string("tests\0", 6));
    struct Case {
        const char* name;
        std::string fmt, data;
        int length, channels, format, hertz;
        std::string before = "";  // chunks between "fmt " and "data"
    };
    const Case cases[] = {
        {"8-bit mono", Fmt(1, 11025, 8), Sine(440, 100, 1, 8, 0.9, 11025), 100, 1, 1, 11025},
        {"16-bit stereo, one second", Fmt(2, 44100, 16), std::string(176400, '\x11'), 44100, 2, 2, 44100},
        {"16-bit mono", Fmt(1, 22050, 16), Sine(440, 300, 1, 16, 0.5, 22050), 300, 1, 2, 22050},
        {"8-bit stereo", Fmt(2, 8000, 8), Sine(300, 50, 2, 8, 0.5, 8000), 50, 2, 1, 8000},
        {"18-byte format chunk", Fmt(1, 44100, 16, 1, U16(0)), Sine(440, 64, 1, 16, 0.5), 64, 1, 2, 44100},
        {"a LIST chunk before the data", Fmt(2, 48000, 16), Sine(440, 10, 2, 16, 0.5, 48000), 10, 2, 2, 48000,
         list},
        // A chunk of odd size is followed by a pad byte that its size does not count.
        {"an odd-sized LIST chunk and its pad byte", Fmt(1, 44100, 16), Sine(440, 20, 1, 16, 0.5), 20, 1, 2,
         44100, Chunk("LIST", "INFOICMT" + U32(5) + std::string("odd!\0", 5)) + std::string(1, '\0')},
        {"a 17-byte format chunk and its pad byte", Fmt(1, 44100, 16, 1, "x") + std::string(1, '\0'),
         Sine(440, 20, 1, 16, 0.5), 20, 1, 2, 44100},
        {"an empty data chunk", Fmt(1, 44100, 16), "", 0, 1, 2, 44100},
        {"a partial last frame", Fmt(2, 44100, 16), std::string(10, '\x22'), 2, 2, 2, 44100},
        {"24-bit (OpenAL has no format for it)", Fmt(1, 44100, 24), std::string(30, '\x33'), 10, 1, 3, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded got;
        Load(LoadWAV, scratch.Write("a.wav", Riff(c.fmt + c.before + Chunk("data", c.data))), got);
        ASSERT_NE(got.samples, nullptr);
        EXPECT_EQ(got.length, c.length);
        EXPECT_EQ(got.channels, c.channels);
        EXPECT_EQ(got.format, c.format);
        EXPECT_EQ(got.hertz, c.hertz);
        EXPECT_EQ(got.Bytes(), c.data.substr(0, size_t(c.length) * c.channels * c.format));
    }
}

TEST(WavLoaderTest, MalformedFilesLoadNothing) {
    std::string fmt = Fmt(1, 44100, 16), data = Chunk("data", Sine(440, 100, 1, 16, 0.5));
    std::string good = Riff(fmt + data);
    ExpectNothingLoads(
        LoadWAV,
        {
            {"empty", ""},
            {"not RIFF", "RIFX" + good.substr(4)},
            {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12)},
            {"a chunk before the format", Riff(Chunk("LIST", "INFO") + fmt + data)},
            {"floating-point samples", Riff(Fmt(1, 44100, 32, 3) + data)},
            {"no channels", Riff(Fmt(0, 44100, 16) + data)},
            {"four-bit samples", Riff(Fmt(1, 44100, 4) + data)},
            {"a format chunk shorter than its fields", Riff(Chunk("fmt ", fmt.substr(8, 14)) + data)},
            {"no data chunk", Riff(fmt + Chunk("LIST", "INFO"))},
            {"cut inside the format chunk", good.substr(0, 30)},
            {"cut inside a data size", good.substr(0, 40)},
            {"cut inside the data", good.substr(0, good.size() - 1)},
            {"a chunk skip past the end", Riff(fmt + Chunk("LIST", "INFO", 1000) + data)},
            {"a format chunk larger than the file", Riff(Chunk("fmt ", fmt.substr(8), 5000) + data)},
        });
}

TEST(WavLoaderTest, ALyingDataSizeAllocatesNothingLikeIt) {
    Scratch scratch;
    std::string path = scratch.Write("liar.wav", Riff(Fmt(2, 44100, 16) + Chunk("data", "abcd", 0xFFFFFFF0)));
    int64_t peakBefore = 0, sizeBefore = 0, peakAfter = 0, size = 0;
    VmFigures(&peakBefore, &sizeBefore);
    Loaded got;
    Load(LoadWAV, path, got);
    VmFigures(&peakAfter, &size);
    EXPECT_EQ(got.samples, nullptr);
    // Four gigabytes, even for a moment, would have raised the peak at least that far above today's size
    // (no other test here comes near such a size, so the peak before is today's).
    EXPECT_LT(peakAfter - std::max(peakBefore, sizeBefore), int64_t{1} << 30);
}

TEST(OggLoaderTest, OneAndTwoChannelFilesDecodeWhole) {
    Scratch scratch;
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        // Long enough for the buffer to double several times.
        const double seconds = 1.5;
        Loaded got;
        Load(LoadOGG, scratch.Write("a.ogg", SineOgg(channels, seconds)), got);
        ASSERT_NE(got.samples, nullptr);
        EXPECT_EQ(got.channels, channels);
        EXPECT_EQ(got.format, 2);
        EXPECT_EQ(got.hertz, kRate);
        EXPECT_NEAR(got.length, seconds * kRate, 2048) << "the whole stream, give or take a Vorbis block";
        // Each channel carries its own tone, at its volume, all the way through.
        const auto* pcm = reinterpret_cast<const int16_t*>(got.samples);
        for (int c = 0; c < channels; ++c) {
            std::vector<float> s;
            for (int i = 0; i < got.length; ++i) s.push_back(pcm[i * channels + c] / 32768.f);
            size_t n = s.size();
            EXPECT_NEAR(Frequency(s, n / 10, n / 2, kRate), 440 + 220 * c, 2);
            EXPECT_NEAR(Frequency(s, n / 2, n * 9 / 10, kRate), 440 + 220 * c, 2);
            EXPECT_NEAR(Peak(s, n / 10, n * 9 / 10), 0.5, 0.05);
        }
    }
}

// The file with one 32-bit field of its comment header replaced: field 0 is the vendor text's length,
// 1 the number of comments, 2 the first comment's length.
std::string WithCommentField(std::string ogg, int field, uint32_t value) {
    size_t at = ogg.find("\x03vorbis");
    if (at == std::string::npos) return "";
    auto u32 = [&](size_t i) {
        return uint32_t(uint8_t(ogg[i])) | uint32_t(uint8_t(ogg[i + 1])) << 8 |
               uint32_t(uint8_t(ogg[i + 2])) << 16 | uint32_t(uint8_t(ogg[i + 3])) << 24;
    };
    at += 7;
    if (field > 0) at += 4 + u32(at);
    if (field > 1) at += 4;
    ogg.replace(at, 4, U32(value));
    return ogg;
}

TEST(OggLoaderTest, FilesTheDecoderRefusesLoadNothing) {
    std::string ogg = SineOgg(1, 0.2);
    std::string noise(4000, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = char(i * 7919 >> 3);
    ExpectNothingLoads(
        LoadOGG, {
                     {"empty", ""},
                     {"a WAV file", SineWav(440, 0.1)},
                     {"noise", noise},
                     {"only the first page", ogg.substr(0, 40)},
                     {"a broken capture pattern", "OggX" + ogg.substr(4)},
                     // Counts the decoder would take at their word, to a crash.
                     {"a vendor text longer than its header", WithCommentField(ogg, 0, 0xFFFFFFFF)},
                     {"more comments than the header holds", WithCommentField(ogg, 1, 0x20000000)},
                     {"a comment count whose table size overflows", WithCommentField(ogg, 1, 0x20000001)},
                     {"a comment longer than its header", WithCommentField(ogg, 2, 0xFFFFFFF0)},
                 });
}

TEST(OggLoaderTest, AFileCutShortGivesWhatCouldBeDecoded) {
    Scratch scratch;
    std::string ogg = SineOgg(2, 3.0);  // long enough that the cut falls well after the headers
    Loaded whole, cut;
    Load(LoadOGG, scratch.Write("whole.ogg", ogg), whole);
    Load(LoadOGG, scratch.Write("cut.ogg", ogg.substr(0, ogg.size() * 2 / 3)), cut);
    ASSERT_NE(whole.samples, nullptr);
    ASSERT_NE(cut.samples, nullptr);
    EXPECT_GT(cut.length, 0);
    EXPECT_LT(cut.length, whole.length);
    EXPECT_EQ(whole.Bytes().substr(0, cut.Bytes().size() / 2), cut.Bytes().substr(0, cut.Bytes().size() / 2));
}

TEST(AudioLoadersTest, TheHostDecodesSoundFilesOnceTheLoadersAreInstalled) {
    Scratch scratch;
    NxHeadlessGame host;
    NxAudioLoaders saved = nxAudioLoaders;
    nxAudioLoaders = {};
    gxtkInstallAudioLoaders();  // what the framework does at start-up, before any device exists
    for (const char* name : {"hit.wav", "TUNE.OGG"}) {
        SCOPED_TRACE(name);
        std::string bytes = name[0] == 'h' ? SineWav(440, 0.1) : SineOgg(1, 0.1);
        int length = 0, channels = 0, format = 0, hertz = 0;
        unsigned char* samples = host.LoadAudioData(String(scratch.Write(name, bytes).c_str()), &length,
                                                    &channels, &format, &hertz);
        ASSERT_NE(samples, nullptr);
        EXPECT_EQ(channels, 1);
        EXPECT_EQ(format, 2);
        EXPECT_NEAR(length, 4410, 1024);
        std::free(samples);
    }
    nxAudioLoaders = saved;
}

}  // namespace
