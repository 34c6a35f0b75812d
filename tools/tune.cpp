// "knot", the tune of a run: 32 bars in A minor at 140 beats a minute (about 55 s) with lead, bass,
// arpeggio and drums. It is mixed into a buffer exactly one loop long, and every sound that rings past
// the end continues at the start, so the loop joins without a click.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tools/generators.h"
#include "tools/synth.h"

namespace mkdata {
namespace {

constexpr int kStepsPerBar = 16;
constexpr int kBars = 32;
constexpr long kSamplesPerStep = 4725;  // a sixteenth note at 140 beats a minute, exactly, at 44.1 kHz
constexpr double kStep = double(kSamplesPerStep) / kSampleRate;
constexpr float kPeak = 0.8f;  // the encoder may overshoot a little; leave room for it

// Chords by bar, as the MIDI number of the root (bass octave) and whether it is minor.
struct Chord {
    int root;
    bool minor;
};
constexpr Chord Am{45, true}, F{41, false}, C{48, false}, G{43, false}, E{40, false}, Em{40, true},
    Dm{38, true};

const Chord kChords[kBars] = {Am, F, C, G, Am, F, G, E,  Am, F, C, G, Am, F, G, E,
                              F,  G, Em, Am, Dm, G, C, E, Am, F, C, G, Am, F, G, E};

// The lead melody, one line per bar: note names with octave and a length in sixteenths, "-" for a rest.
const char* const kMelodyA[8] = {"e5/4 a4/2 c5/2 e5/2 d5/2 c5/4", "f5/4 c5/2 a4/2 c5/4 d5/4",
                                 "e5/4 g5/2 e5/2 d5/4 c5/4",      "d5/6 b4/2 g4/4 b4/4",
                                 "e5/4 a5/2 g5/2 e5/4 c5/4",      "f5/4 a5/2 f5/2 e5/4 c5/4",
                                 "d5/4 g5/2 f5/2 e5/4 d5/4",      "b4/4 e5/4 g#5/8"};
const char* const kMelodyB[8] = {"a5/4 g5/2 f5/2 c5/8",           "b4/4 d5/2 g5/2 f5/8",
                                 "e5/4 g5/2 b5/2 g5/4 e5/4",      "a5/8 e5/4 c5/4",
                                 "f5/4 a5/2 f5/2 d5/4 f5/4",      "g5/4 f5/2 d5/2 b4/4 d5/4",
                                 "c5/4 e5/2 g5/2 c6/8",           "b5/4 g#5/4 e5/4 d5/4"};
const char* const kEndingA2 = "e5/4 d5/4 b4/4 g#4/4";
const char* const kEndingA3 = "b4/4 e5/4 g#5/4 b5/4";  // leads back into the first bar

int ParseNote(const std::string& name) {
    static const int offsets[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (name.empty() || name[0] < 'a' || name[0] > 'g') return -1;
    int n = offsets[name[0] - 'a'];
    size_t i = 1;
    if (i < name.size() && name[i] == '#') n += 1, ++i;
    int octave = i < name.size() ? name[i] - '0' : 4;
    return 12 * (octave + 1) + n;
}

class Loop {
public:
    Loop() : left_(size_t(kBars * kStepsPerBar * kSamplesPerStep), 0.f), right_(left_) {}

    // Adds a sound at a step, panned (-1 left .. 1 right); it wraps around the end of the loop.
    template <typename Sound>
    void At(double step, const Sound& sound, float pan = 0) {
        Sound l = sound, r = sound;
        l.volume *= std::sqrt((1 - pan) / 2) * std::sqrt(2.0);
        r.volume *= std::sqrt((1 + pan) / 2) * std::sqrt(2.0);
        Add(left_, step * kStep, l, true);
        Add(right_, step * kStep, r, true);
    }
    Signal& Left() { return left_; }
    Signal& Right() { return right_; }

private:
    Signal left_, right_;
};

void Lead(Loop& mix, int bar, const char* line) {
    std::istringstream in(line);
    std::string token;
    int step = bar * kStepsPerBar;
    while (in >> token) {
        size_t slash = token.find('/');
        int length = slash == std::string::npos ? 4 : std::stoi(token.substr(slash + 1));
        int note = ParseNote(token.substr(0, slash));
        if (note > 0) {
            double f = NoteHz(note), seconds = length * kStep * 0.92;
            mix.At(step, Tone{Wave::Pulse, f, f, seconds, 0.16, 0.006, 0.6, 5.5, 0.004}, 0.2f);
            mix.At(step + 0.75, Tone{Wave::Pulse, f, f, seconds, 0.05, 0.006, 0.4}, -0.5f);  // echo
        }
        step += length;
    }
}

void Bass(Loop& mix, int bar, Chord chord) {
    for (int eighth = 0; eighth < 8; ++eighth) {
        int note = chord.root + ((eighth % 4 == 3) ? 12 : 0) + (eighth == 6 ? 7 : 0);
        double f = NoteHz(note);
        mix.At(bar * kStepsPerBar + eighth * 2, Tone{Wave::Triangle, f, f, 2 * kStep * 0.9, 0.42, 0.004, 0.25});
        mix.At(bar * kStepsPerBar + eighth * 2, Tone{Wave::Square, f, f, 2 * kStep * 0.6, 0.05, 0.004, 0.08});
    }
}

void Arpeggio(Loop& mix, int bar, Chord chord) {
    const int third = chord.minor ? 3 : 4;
    const int pattern[8] = {0, 7, 12, third + 12, 19, third + 12, 12, 7};
    for (int s = 0; s < kStepsPerBar; ++s) {
        double f = NoteHz(chord.root + 24 + pattern[s % 8]);
        mix.At(bar * kStepsPerBar + s, Tone{Wave::Triangle, f, f, kStep * 1.5, 0.07, 0.003, 0.06}, -0.45f);
    }
}

void Drums(Loop& mix, int bar, bool full) {
    int base = bar * kStepsPerBar;
    for (int beat = 0; beat < 4; ++beat) {
        int s = base + beat * 4;
        if (beat % 2 == 0 || full) mix.At(s, Tone{Wave::Sine, 150, 42, 0.16, 0.75, 0.001, 0.07});
        if (beat % 2 == 1) {
            mix.At(s, Noise{0.14, full ? 0.45 : 0.3, 0.001, 0.05, 6000, 2500, false, 5 + bar});
            mix.At(s, Tone{Wave::Triangle, 200, 150, 0.07, 0.25, 0.001, 0.03});
        }
        for (int h = 0; h < 4; h += full ? 1 : 2)
            mix.At(s + h, Noise{0.035, h % 2 ? 0.06 : 0.11, 0.001, 0.012, 12000, 12000, true, 50 + h}, 0.3f);
    }
    if (full && bar % 8 == 7)  // a fill into the next phrase
        for (int s = 12; s < 16; ++s) mix.At(base + s, Noise{0.08, 0.35, 0.001, 0.03, 5000, 2000, false, 80 + s});
}

}  // namespace

void MakeTune(DataWriter& out) {
    Loop mix;
    for (int bar = 0; bar < kBars; ++bar) {
        int phrase = bar / 8, inPhrase = bar % 8;
        const char* line = phrase == 2 ? kMelodyB[inPhrase] : kMelodyA[inPhrase];
        if (inPhrase == 7 && phrase == 1) line = kEndingA2;
        if (inPhrase == 7 && phrase == 3) line = kEndingA3;
        Lead(mix, bar, line);
        Bass(mix, bar, kChords[bar]);
        if (phrase >= 2) Arpeggio(mix, bar, kChords[bar]);
        Drums(mix, bar, phrase != 0);
    }
    float peak = std::max(Peak(mix.Left()), Peak(mix.Right()));
    if (peak <= 0) {
        out.Fail("the tune is silent");
        return;
    }
    for (Signal* s : {&mix.Left(), &mix.Right()})
        for (float& v : *s) v *= kPeak / peak;
    std::vector<unsigned char> ogg = EncodeOgg({&mix.Left(), &mix.Right()}, kSampleRate, 0.4f);
    if (ogg.empty()) {
        out.Fail("cannot encode the tune");
        return;
    }
    out.Bytes("545/sfx/knot.ogg", ogg);
}

}  // namespace mkdata
