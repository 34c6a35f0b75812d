// The sound effects, each a short recipe of tones and noise. Every effect is scaled to the same peak a
// little below full scale (and down further if it would be louder than the rest) and written as 16-bit
// mono WAV at 44.1 kHz.
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/generators.h"
#include "tools/synth.h"

namespace mkdata {
namespace {

// Normalise scales every effect so that its largest sample reaches this level.
constexpr float kPeak = 0.85f;  // about -1.4 dB below full scale
// A full-scale square wave has an RMS equal to its peak, 0.85 here, so Write scales it down to an
// RMS of 0.25.
constexpr float kLoudest = 0.25f;  // RMS ceiling, so that square-wave beeps are no louder than the rest

// Notes of the jingles as MIDI numbers.
constexpr int C5 = 72, E5 = 76, G5 = 79, C6 = 84, G4 = 67, E4 = 64, C4 = 60;

Signal Crate() {
    Signal s;
    Add(s, 0, Tone{Wave::Sine, 160, 60, 0.14, 0.9, 0.002, 0.05});                      // thunk
    Add(s, 0, Noise{0.05, 0.5, 0.001, 0.015, 3000, 800});                               // wood knock
    Add(s, 0.03, Tone{Wave::Saw, 260, 420, 0.16, 0.12, 0.02, 0.08, 24, 0.04});          // creak of the lid
    // Each chime sits 12 MIDI steps, one octave, above G5 and then C6.
    Add(s, 0.12, Tone{Wave::Sine, NoteHz(G5 + 12), NoteHz(G5 + 12), 0.25, 0.25, 0.002, 0.07});
    Add(s, 0.17, Tone{Wave::Sine, NoteHz(C6 + 12), NoteHz(C6 + 12), 0.28, 0.25, 0.002, 0.08});
    return s;
}

Signal Shot() {
    Signal s;
    Add(s, 0, Tone{Wave::Pulse, 1500, 320, 0.13, 0.45, 0.001, 0.05});
    Add(s, 0, Tone{Wave::Square, 760, 180, 0.1, 0.2, 0.001, 0.04});
    Add(s, 0, Noise{0.03, 0.25, 0.001, 0.01, 9000, 4000, true});
    return s;
}

Signal MonsterHit() {
    Signal s;
    Add(s, 0, Noise{0.09, 0.8, 0.001, 0.03, 4000, 600});
    Add(s, 0, Tone{Wave::Square, 300, 120, 0.09, 0.35, 0.001, 0.035});
    return s;
}

Signal MonsterKilled() {
    Signal s;
    Add(s, 0, Noise{0.5, 0.9, 0.002, 0.14, 2500, 150, false, 4});
    Add(s, 0, Tone{Wave::Saw, 340, 40, 0.4, 0.45, 0.002, 0.12});
    Add(s, 0.02, Tone{Wave::Square, 880, 220, 0.12, 0.15, 0.001, 0.05});
    return s;
}

// variant indexes the four-entry tables, so it must be 0 to 3. The length grows by 0.03 per
// variant: variant 3 lasts 0.31.
Signal Hurt(int variant) {
    const double pitch[4] = {420, 360, 480, 330}, drop[4] = {170, 140, 210, 120};
    const Wave wave[4] = {Wave::Saw, Wave::Square, Wave::Saw, Wave::Pulse};
    Signal s;
    double length = 0.22 + 0.03 * variant;
    Add(s, 0, Tone{wave[variant], pitch[variant], drop[variant], length, 0.5, 0.004, 0.12, 28 + 4.0 * variant, 0.06});
    Add(s, 0, Noise{0.06, 0.4, 0.001, 0.02, 5000, 1500, false, 10 + variant});
    Add(s, 0, Tone{Wave::Sine, 110, 70, 0.12, 0.5, 0.002, 0.05});
    return s;
}

// Two square-wave notes, the second held and fading: the coin and the confirm beep.
Signal TwoNotes(int first, int second, double firstLength, double secondLength, double fade) {
    Signal s;
    Add(s, 0, Tone{Wave::Square, NoteHz(first), NoteHz(first), firstLength, 0.3, 0.001});
    Add(s, firstLength, Tone{Wave::Square, NoteHz(second), NoteHz(second), secondLength, 0.3, 0.001, fade});
    return s;
}

// Note i starts at i * step and lasts step + ring, so it overlaps the next one by ring. A quieter
// sine at 2 * f is added an octave above it. With four notes at step 0.07, the last starts at
// 0.21.
Signal Arpeggio(const std::vector<int>& notes, double step, Wave wave, double ring) {
    Signal s;
    for (size_t i = 0; i < notes.size(); ++i) {
        double f = NoteHz(notes[i]);
        Add(s, i * step, Tone{wave, f, f, step + ring, 0.35, 0.002, ring / 2});
        Add(s, i * step, Tone{Wave::Sine, 2 * f, 2 * f, step + ring / 2, 0.1, 0.002, ring / 4});
    }
    return s;
}

// The three notes enter 0.06 apart, and each has a short, quieter partial at 2.76 times its
// frequency.
Signal Chimes() {
    Signal s;
    const int notes[3] = {91, 96, 100};
    for (int i = 0; i < 3; ++i) {
        double f = NoteHz(notes[i]);
        Add(s, i * 0.06, Tone{Wave::Sine, f, f, 0.55, 0.35, 0.002, 0.15});
        Add(s, i * 0.06, Tone{Wave::Sine, f * 2.76, f * 2.76, 0.2, 0.1, 0.001, 0.05});  // bell partial
    }
    return s;
}

Signal PowerUp() {
    Signal s;
    Add(s, 0, Tone{Wave::Square, 180, 1400, 0.45, 0.3, 0.01, 1e9, 18, 0.05});
    Add(s, 0.1, Tone{Wave::Triangle, 360, 2800, 0.4, 0.25, 0.01, 0.3});
    Add(s, 0.42, Tone{Wave::Sine, NoteHz(C6), NoteHz(C6), 0.3, 0.3, 0.002, 0.1});
    return s;
}

Signal Death() {
    Signal s;
    Add(s, 0, Tone{Wave::Saw, 620, 55, 0.9, 0.45, 0.005, 0.45, 7, 0.05});
    Add(s, 0, Tone{Wave::Square, 310, 40, 0.85, 0.2, 0.005, 0.4, 6, 0.04});
    Add(s, 0, Noise{0.6, 0.5, 0.005, 0.2, 1800, 120, false, 16});
    return s;
}

Signal Jingle() {
    Signal s;
    const int lead[5] = {G4, C5, E5, G5, C6};
    // Only the first four lead notes are played in this loop; the fifth is the held note that
    // follows.
    for (int i = 0; i < 4; ++i) {
        double f = NoteHz(lead[i]);
        Add(s, i * 0.13, Tone{Wave::Pulse, f, f, 0.14, 0.3, 0.003, 0.2});
    }
    // The held top note and the chord below start at 0.52 = 4 × 0.13, right where the fifth short
    // note would fall.
    double top = NoteHz(lead[4]);
    Add(s, 0.52, Tone{Wave::Pulse, top, top, 1.0, 0.3, 0.005, 0.5, 5.5, 0.006});
    for (int n : {C4, E4, G4})
        Add(s, 0.52, Tone{Wave::Triangle, NoteHz(n), NoteHz(n), 1.1, 0.22, 0.01, 0.6});
    Add(s, 0.52, Tone{Wave::Sine, 120, 45, 0.2, 0.6, 0.002, 0.08});
    Add(s, 0.52, Noise{0.4, 0.2, 0.002, 0.15, 9000, 5000, true, 96});
    return s;
}

// A square sweep with a sine an octave above it that follows the same sweep at half the level.
Signal Blip(double from, double to, double length) {
    Signal s;
    Add(s, 0, Tone{Wave::Square, from, to, length, 0.3, 0.001, length / 2});
    Add(s, 0, Tone{Wave::Sine, from * 2, to * 2, length, 0.15, 0.001, length / 3});
    return s;
}

Signal Whoosh() {
    Signal s;
    Add(s, 0, Noise{0.35, 0.8, 0.12, 0.08, 400, 5000, false, 97});
    return s;
}

void Write(DataWriter& out, const std::string& name, Signal s) {
    // A signal with a positive peak has at least one sample, so this check also keeps the RMS
    // division below from dividing by zero.
    if (Peak(s) <= 0) {
        out.Fail(name + " is silent");
        return;
    }
    Normalise(s, kPeak);
    double power = 0;
    // The sum of squares is kept in double so that long signals do not lose precision.
    for (float v : s) power += double(v) * v;
    float rms = float(std::sqrt(power / double(s.size())));
    // The quieting is applied only after normalising, so the peak can end up below kPeak. If the
    // RMS is 0.5, every sample is halved and the peak drops to 0.425.
    if (rms > kLoudest)
        for (float& v : s) v *= kLoudest / rms;
    out.Bytes(name, EncodeWav(ToPcm({&s}), 1, kSampleRate));
}

std::string GameSound(int number) {
    char name[32];
    // %03d pads the number to three digits: 5 gives "545/sfx/005.wav".
    std::snprintf(name, sizeof name, "545/sfx/%03d.wav", number);
    return name;
}

}  // namespace

void MakeEffects(DataWriter& out) {
    Write(out, "common/095.wav", Blip(600, 900, 0.08));
    Write(out, "common/096.wav", Jingle());
    Write(out, "common/097.wav", Whoosh());
    Write(out, "common/098.wav", Blip(660, 620, 0.05));
    Write(out, "common/099.wav", TwoNotes(81, 88, 0.06, 0.14, 0.06));
    Write(out, GameSound(1), Crate());
    Write(out, GameSound(2), Shot());
    Write(out, GameSound(3), MonsterHit());
    Write(out, GameSound(4), MonsterKilled());
    // The four hurt variants go to sounds 5 to 8.
    for (int v = 0; v < 4; ++v) Write(out, GameSound(5 + v), Hurt(v));
    Write(out, GameSound(11), TwoNotes(83, 88, 0.07, 0.35, 0.1));
    Write(out, GameSound(12), Arpeggio({84, 88, 91, 96}, 0.07, Wave::Triangle, 0.2));
    Write(out, GameSound(13), Chimes());
    Write(out, GameSound(14), Arpeggio({72, 76, 79, 84, 88}, 0.08, Wave::Triangle, 0.25));
    Write(out, GameSound(15), PowerUp());
    Write(out, GameSound(16), Death());
}

}  // namespace mkdata
