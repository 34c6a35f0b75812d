// What the sound tests share: RIFF WAVE files built byte by byte, a scratch folder, OpenAL Soft started
// afresh in a child process with a configuration of the test's own (it reads its configuration once per
// process), and the wave backend's recording read back for measurement.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child.h"

namespace audiotest {

namespace fs = std::filesystem;

constexpr int kRate = 44100;

// ---- WAV files ------------------------------------------------------------------------------------

std::string U16(int64_t v);
std::string U32(int64_t v);
// A chunk whose size field says `size` (by default, the body's real size).
std::string Chunk(const std::string& tag, const std::string& body, int64_t size = -1);
// A "fmt " chunk; `extra` follows the sixteen standard bytes and is counted in the chunk's size.
std::string Fmt(int channels, int rate, int bits, int code = 1, const std::string& extra = "");
// "RIFF", its size, "WAVE" and the chunks.
std::string Riff(const std::string& chunks);
// `frames` frames of a sine at `hz` with peak `amplitude` (0..1), the same in every channel: signed
// little-endian for 16 bits, unsigned for 8.
std::string Sine(double hz, int frames, int channels, int bits, double amplitude, int rate = kRate);
// A plain PCM file of that sine.
std::string SineWav(double hz, double seconds, int channels = 1, int bits = 16, double amplitude = 0.5);

// An Ogg Vorbis file of sines, 440 Hz in the first channel and 220 Hz higher in each next one.
std::string SineOgg(int channels, double seconds);

// ---- files ----------------------------------------------------------------------------------------

// A folder of its own for one test, removed afterwards.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // Writes the file and returns its full path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
};

// ---- OpenAL Soft in a child process ----------------------------------------------------------------

struct OpenALSetup {
    std::string driver = "null";  // "wave" records to waveFile; a name no backend has means no device
    std::string waveFile;
    int sources = 0;  // the most sources OpenAL gives out; 0 keeps its default
};

// Runs `body` in a child whose OpenAL Soft starts with `setup`. The child exits with 1 when a check in
// `body` failed; its output (and so the failures) comes back in the result.
ChildResult WithOpenAL(const Scratch& scratch, const OpenALSetup& setup, const std::function<void()>& body);

// ---- the wave backend's recording ----------------------------------------------------------------

struct Recording {
    int rate = 0;
    int channels = 0;
    std::vector<std::vector<float>> samples;  // per channel, -1..1
};

// Reads a WAV file of 16-bit or float samples, up to the end of the file whatever its header says.
Recording ReadRecording(const std::string& path);

// One stretch of sound between silences, in frames.
struct Span {
    size_t begin = 0, end = 0;
    size_t Length() const { return end - begin; }
};
// The stretches of one channel where the sound never falls silent for longer than `gap` frames.
std::vector<Span> SoundSpans(const std::vector<float>& s, size_t gap = 256, float threshold = 1e-3f);
// The frequency in hertz, from the rising zero crossings in [begin, end).
double Frequency(const std::vector<float>& s, size_t begin, size_t end, int rate);
float Peak(const std::vector<float>& s, size_t begin, size_t end);

}  // namespace audiotest
