// A small synthesiser for the game's sounds: oscillators with pitch slides and vibrato, filtered noise,
// attack/decay envelopes, all mixed into float buffers at 44.1 kHz; plus the WAV and Ogg Vorbis encoders.
// Buffers are mixed freely in float and scaled to a fixed peak at the end, so nothing ever clips.
#pragma once

#include <cstdint>
#include <vector>

namespace mkdata {

constexpr int kSampleRate = 44100;

using Signal = std::vector<float>;

enum class Wave { Sine, Triangle, Square, Pulse, Saw };

struct Tone {
    Wave wave = Wave::Square;
    double from = 440, to = 440;  // frequency in Hz at the start and the end (exponential slide)
    double length = 0.1;          // seconds
    double volume = 0.5;
    double attack = 0.003;        // seconds to full volume
    double decay = 1e9;           // time constant of the exponential fall after the attack, seconds
    double vibratoHz = 0, vibratoDepth = 0;  // depth as a fraction of the frequency
};

struct Noise {
    double length = 0.1;
    double volume = 0.5;
    double attack = 0.001;
    double decay = 1e9;
    double cutoffFrom = 8000, cutoffTo = 8000;  // one-pole low-pass, Hz
    bool highPass = false;                     // keep what the low-pass removes instead
    int seed = 1;
};

// Adds the sound to the signal at a time in seconds, growing the signal as needed. With wrap set, samples
// past the end of the signal continue at its start (for loops) instead of growing it.
void Add(Signal& s, double at, const Tone& t, bool wrap = false);
void Add(Signal& s, double at, const Noise& n, bool wrap = false);

// Scales the signal so that its largest magnitude is peak (a silent signal stays silent).
void Normalise(Signal& s, float peak);
float Peak(const Signal& s);

// Frequency of a MIDI note number (69 = A4 = 440 Hz).
double NoteHz(int midi);

// 16-bit PCM, channels interleaved, rounded and clamped.
std::vector<int16_t> ToPcm(const std::vector<const Signal*>& channels);
// A canonical 44-byte-header RIFF WAVE file of 16-bit PCM.
std::vector<unsigned char> EncodeWav(const std::vector<int16_t>& interleaved, int channels, int rate);
// An Ogg Vorbis file (variable bit rate, quality 0..1) of one or two equally long channels; empty on failure.
std::vector<unsigned char> EncodeOgg(const std::vector<const Signal*>& channels, int rate, float quality);

}  // namespace mkdata
