// WAV builders, scratch folders, the OpenAL child and the recording reader of the sound tests.
#include "tests/device/audio_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

#include "tools/synth.h"

namespace audiotest {

// Keeps only the low 16 bits of v and writes them low byte first, as WAV headers store them:
// 0x1234 gives the bytes 0x34 then 0x12, and -1 gives 0xFF 0xFF.
std::string U16(int64_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }

// Two 16-bit halves with the low half first, so the four bytes come out little-endian.
std::string U32(int64_t v) { return U16(v & 0xFFFF) + U16(v >> 16 & 0xFFFF); }

// A negative size, the default -1, writes the body's real length. Any other value is written as
// given, so a test can build a chunk whose header disagrees with its body. No pad byte is added
// after an odd-sized body.
std::string Chunk(const std::string& tag, const std::string& body, int64_t size) {
    return tag + U32(size < 0 ? int64_t(body.size()) : size) + body;
}

std::string Fmt(int channels, int rate, int bits, int code, const std::string& extra) {
    // Bytes per frame. For example, two channels of 16 bits give 4, and at 44100 Hz a byte rate of
    // 176400.
    int block = channels * bits / 8;
    // The fields follow the standard order: format code, channels, rate, byte rate, block align,
    // bits, then `extra`. The byte rate is multiplied in 64 bits, so a large rate cannot overflow
    // int before U32 keeps its low 32 bits.
    return Chunk("fmt ", U16(code) + U16(channels) + U32(rate) + U32(int64_t(rate) * block) + U16(block) +
                             U16(bits) + extra);
}

// The RIFF size counts the four "WAVE" bytes and every chunk, but not the eight bytes of "RIFF"
// and the size field itself.
std::string Riff(const std::string& chunks) { return "RIFF" + U32(4 + chunks.size()) + "WAVE" + chunks; }

// Sample i is amplitude·sin(2π·hz·i/rate), and every channel of a frame holds that same value. At
// 8 bits the value is offset around 128, so 0 gives 128, 1 gives 255 and -1 gives 1. Any other bit
// depth writes 16-bit samples scaled by 32767, which U16 stores in two's complement.
std::string Sine(double hz, int frames, int channels, int bits, double amplitude, int rate) {
    std::string out;
    for (int i = 0; i < frames; ++i) {
        double v = amplitude * std::sin(2 * std::numbers::pi * hz * i / rate);
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) {
                out += char(std::lround(128 + 127 * v));
            } else {
                out += U16(std::lround(32767 * v));
            }
        }
    }
    return out;
}

std::string SineWav(double hz, double seconds, int channels, int bits, double amplitude) {
    // The frame count is rounded, so 0.5 s gives 22050 frames. Fmt's default code 1 marks plain
    // PCM.
    int frames = int(std::lround(seconds * kRate));
    return Riff(Fmt(channels, kRate, bits) + Chunk("data", Sine(hz, frames, channels, bits, amplitude)));
}

std::string SineOgg(int channels, double seconds) {
    // `signals` is sized once and never grows, so the addresses kept in `pointers` stay valid
    // until EncodeOgg has read them.
    std::vector<mkdata::Signal> signals(static_cast<size_t>(channels));
    std::vector<const mkdata::Signal*> pointers;
    for (int c = 0; c < channels; ++c) {
        mkdata::Tone tone;
        tone.wave = mkdata::Wave::Sine;
        // The tone starts and ends at the same frequency, so each channel holds a steady pitch:
        // 440 Hz for channel 0 and 660 Hz for channel 1.
        tone.from = tone.to = 440 + 220 * c;
        tone.length = seconds;
        mkdata::Add(signals[size_t(c)], 0, tone);
        pointers.push_back(&signals[size_t(c)]);
    }
    std::vector<unsigned char> bytes = mkdata::EncodeOgg(pointers, kRate, 0.5f);
    return std::string(bytes.begin(), bytes.end());
}

Scratch::Scratch() {
    static int count = 0;
    dir =
        fs::temp_directory_path() / ("cc-audio-" + std::to_string(getpid()) + "-" + std::to_string(++count));
    // Any folder left over under the same name is cleared first, so every test starts empty.
    fs::remove_all(dir);
    fs::create_directories(dir);
}

Scratch::~Scratch() { fs::remove_all(dir); }

std::string Scratch::Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is returned. A file of the same name is truncated and rewritten.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return Path(name);
}

ChildResult WithOpenAL(const Scratch& scratch, const OpenALSetup& setup, const std::function<void()>& body) {
    // Floats without dither or limiter, so that what the mixer made is what the file holds.
    std::string conf =
        "[general]\nchannels = stereo\nsample-type = float32\nfrequency = 44100\n"
        "dither = false\noutput-limiter = false\nhrtf = false\n";
    // The sources line is written only for a positive count; otherwise OpenAL Soft keeps its own
    // default.
    if (setup.sources > 0) conf += "sources = " + std::to_string(setup.sources) + "\n";
    conf += "[wave]\nfile = " + setup.waveFile + "\n";
    std::string confPath = scratch.Write("alsoft.conf", conf);
    return RunChild([&] {
        // Both variables are set inside the child before `body` runs, so the OpenAL Soft that
        // `body` first opens reads this configuration and driver.
        setenv("ALSOFT_CONF", confPath.c_str(), 1);
        setenv("ALSOFT_DRIVERS", setup.driver.c_str(), 1);
        body();
        // `_exit` skips the stdio flush, so output that `body` printed would be lost without this
        // line. The exit status tells the parent whether any gtest check failed in the child.
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    });
}

Recording ReadRecording(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields no bytes, and the result then has no channels and no
    // samples.
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto u16 = [&](size_t at) {
        // Each byte is cast through uint8_t so that bytes of 0x80 and above are not sign-extended
        // into the higher bits.
        return unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8;
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    Recording r;
    int bits = 0;
    // Starts past the 12 bytes of "RIFF", its size and "WAVE", which are not checked.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::string tag = bytes.substr(at, 4);
        size_t size = u32(at + 4);
        if (tag == "fmt ") {
            // These offsets count from the chunk tag: channels at 10, rate at 12 and bits at 22,
            // which are bytes 2, 4 and 14 of the fmt body.
            r.channels = int(u16(at + 10));
            r.rate = int(u32(at + 12));
            bits = int(u16(at + 22));
        } else if (tag == "data") {
            // The data chunk's size field is ignored, and samples are read from here to the end of
            // the file.
            at += 8;
            break;
        }
        at += 8 + size;
    }
    // A file with no fmt chunk, or with a depth other than 16 or 32 bits, comes back without
    // samples, though rate and channels may already be set.
    if (r.channels == 0 || (bits != 16 && bits != 32)) return r;
    r.samples.resize(size_t(r.channels));
    size_t step = size_t(bits / 8);
    // `c` cycles through the channels, splitting the interleaved frames into one vector per
    // channel. Reading stops once fewer than a frame's worth of bytes remain from the current
    // sample.
    for (size_t c = 0; at + step * size_t(r.channels) <= bytes.size(); at += step) {
        float v;
        if (bits == 32) {
            uint32_t word = u32(at);
            // A 32-bit word is reinterpreted as an IEEE float with memcpy, which avoids breaking
            // aliasing rules.
            std::memcpy(&v, &word, 4);
        } else {
            // 16-bit samples are divided by 32768, so -32768 gives -1 and 32767 gives just under
            // 1.
            v = float(int16_t(u16(at))) / 32768.f;
        }
        r.samples[c].push_back(v);
        c = (c + 1) % size_t(r.channels);
    }
    return r;
}

std::vector<Span> SoundSpans(const std::vector<float>& s, size_t gap, float threshold) {
    std::vector<Span> spans;
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::fabs(s[i]) < threshold) continue;
        // A loud sample starts a new span only when more than `gap` quiet frames separate it from
        // the last span's end. With gap 256 and a span ending at 10, a loud sample at 300 (290
        // frames later) opens a second span, while one at 200 extends the first span to 201.
        if (spans.empty() || i - spans.back().end > gap) spans.push_back({i, i});
        spans.back().end = i + 1;
    }
    return spans;
}

double Frequency(const std::vector<float>& s, size_t begin, size_t end, int rate) {
    size_t first = 0, last = 0, rises = 0;
    for (size_t i = begin + 1; i < end; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (rises++ == 0) first = i;
            last = i;
        }
    }
    // Counts the rises from negative to non-negative and measures the rises-1 whole cycles between
    // the first and the last. For example, 5 rises from sample 100 to sample 500 give 4 cycles in
    // 400 samples, which is 441 Hz at 44100 Hz. Fewer than two rises give 0.
    return rises < 2 ? 0 : double(rises - 1) * rate / double(last - first);
}

float Peak(const std::vector<float>& s, size_t begin, size_t end) {
    float peak = 0;
    // The largest absolute sample in [begin, end); an empty range gives 0.
    for (size_t i = begin; i < end; ++i) peak = std::max(peak, std::fabs(s[i]));
    return peak;
}

}  // namespace audiotest
