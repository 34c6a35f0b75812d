// Oscillators, noise, envelopes and the two sound file encoders.
#include "tools/synth.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace mkdata {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kEdge = 0.004;  // every sound fades in and out over at least this long: no clicks

// Rises linearly over the attack, then falls exponentially with time constant decay, so the
// default decay of 1e9 holds it near 1. The last kEdge seconds ramp to zero, and an attack shorter
// than kEdge gets its start ramped as well. Example: length 0.1 and t 0.098 give a tail of 0.002,
// so the value is halved.
double Envelope(double t, double length, double attack, double decay) {
    double e = t < attack ? t / attack : std::exp(-(t - attack) / decay);
    double tail = length - t;
    if (tail < kEdge) e *= std::max(tail, 0.0) / kEdge;
    if (t < kEdge && attack < kEdge) e *= t / kEdge;
    return e;
}

// Correction that rounds off a jump of 2 at phase 0 over one sample (dt is the phase step per sample), so
// square, pulse and saw waves do not alias into a hiss at high pitches.
double Blep(double p, double dt) {
    // Just after the jump, p/dt lies in 0..1 and the correction runs from -1 up to 0. Just before
    // it, (p-1)/dt lies in -1..0 and the correction runs from 0 up to 1. Everywhere else it is
    // zero.
    if (p < dt) {
        p /= dt;
        return p + p - p * p - 1;
    }
    if (p > 1 - dt) {
        p = (p - 1) / dt;
        return p * p + p + p + 1;
    }
    return 0;
}

// Band-limited square with the given duty cycle, between 1 and -1.
double Square(double p, double dt, double duty) {
    // The rise from -1 to 1 at p = 0 gets the correction added. The fall at p = duty is moved to
    // phase 0 of q and subtracted, because that edge goes down.
    double q = p + 1 - duty;
    return (p < duty ? 1 : -1) + Blep(p, dt) - Blep(q - std::floor(q), dt);
}

double Oscillator(Wave w, double phase, double dt) {  // phase in cycles
    // Only the fractional part of the phase counts, so the caller may let phase grow without
    // bound.
    double p = phase - std::floor(phase);
    switch (w) {
        case Wave::Sine: return std::sin(kTwoPi * p);
        case Wave::Triangle: return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
        case Wave::Square: return Square(p, dt, 0.5);
        // The 0.25 duty square is 1 or -1, which maps to 1 or -1/3. Its mean is 0.25·1 +
        // 0.75·(-1/3) = 0.
        case Wave::Pulse: return (2 * Square(p, dt, 0.25) + 1) / 3;  // a quarter high, with no DC offset
        // The saw drops by 2 at phase 0, so the correction is subtracted.
        case Wave::Saw: return 2 * p - 1 - Blep(p, dt);
    }
    return 0;
}

// With wrap, the index is taken modulo the size, so a sound ringing past the end lands at the
// start. Without wrap, the signal grows with zeros up to index i.
float& At(Signal& s, long i, bool wrap) {
    if (wrap) return s[size_t(i % long(s.size()))];
    if (size_t(i) >= s.size()) s.resize(size_t(i) + 1, 0.f);
    return s[size_t(i)];
}

}  // namespace

void Add(Signal& s, double at, const Tone& t, bool wrap) {
    // At takes the index modulo the size, which needs a non-empty signal.
    if (wrap && s.empty()) return;
    // Positions are rounded to whole samples: at 0.5 s gives start 22050, and a 0.1 s length gives
    // 4410 samples.
    long start = std::lround(at * kSampleRate), count = std::lround(t.length * kSampleRate);
    // Phase is summed sample by sample, so slides and vibrato change pitch without a jump in the
    // wave.
    double phase = 0, ratio = t.to / t.from;
    for (long i = 0; i < count; ++i) {
        double time = double(i) / kSampleRate;
        // The slide is exponential: 440 to 880 Hz is about 622 Hz halfway through.
        double f = t.from * std::pow(ratio, time / t.length);
        if (t.vibratoDepth > 0) f *= 1 + t.vibratoDepth * std::sin(kTwoPi * t.vibratoHz * time);
        phase += f / kSampleRate;
        At(s, start + i, wrap) +=
            float(t.volume * Envelope(time, t.length, t.attack, t.decay) * Oscillator(t.wave, phase, f / kSampleRate));
    }
}

void Add(Signal& s, double at, const Noise& n, bool wrap) {
    if (wrap && s.empty()) return;
    long start = std::lround(at * kSampleRate), count = std::lround(n.length * kSampleRate);
    // Each seed gives its own fixed noise, so equal seeds repeat the same sound.
    uint32_t state = 0x9e3779b9u * uint32_t(n.seed) + 1;
    double low = 0, ratio = n.cutoffTo / n.cutoffFrom;
    for (long i = 0; i < count; ++i) {
        double time = double(i) / kSampleRate;
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state, divided by 2^23 and less 1, span -1 up to just under 1.
        double white = (state >> 8) / double(1 << 23) - 1.0;
        double cutoff = n.cutoffFrom * std::pow(ratio, time / n.length);
        // This is a one-pole low-pass coefficient. At an 8000 Hz cutoff, k is about 1 -
        // exp(-1.14), or 0.68.
        double k = 1 - std::exp(-kTwoPi * cutoff / kSampleRate);
        low += k * (white - low);
        // The high-pass is whatever the low-pass removed.
        double v = n.highPass ? white - low : low;
        At(s, start + i, wrap) += float(n.volume * Envelope(time, n.length, n.attack, n.decay) * v);
    }
}

float Peak(const Signal& s) {
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    return peak;
}

void Normalise(Signal& s, float peak) {
    float p = Peak(s);
    if (p <= 0) return;
    for (float& v : s) v *= peak / p;
}

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

std::vector<int16_t> ToPcm(const std::vector<const Signal*>& channels) {
    size_t frames = 0;
    for (auto* c : channels) frames = std::max(frames, c->size());
    std::vector<int16_t> out(frames * channels.size());
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels.size(); ++c) {
            float v = i < channels[c]->size() ? (*channels[c])[i] : 0.f;
            // Values are clamped symmetrically, so -32768 never appears. For example, 1.0 gives
            // 32767 and -1.2 gives -32767.
            out[i * channels.size() + c] = int16_t(std::clamp(std::lround(v * 32767.0), -32767l, 32767l));
        }
    return out;
}

// Every field is little-endian. RIFF's size counts everything after its first 8 bytes. For stereo
// at 44100 Hz, the byte rate is 176400 and the block alignment is 4.
std::vector<unsigned char> EncodeWav(const std::vector<int16_t>& pcm, int channels, int rate) {
    std::vector<unsigned char> out;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xff); };
    auto u16 = [&](uint16_t v) { out.push_back(v & 0xff), out.push_back(v >> 8); };
    auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(t[i])); };
    uint32_t bytes = uint32_t(pcm.size() * 2);
    tag("RIFF"), u32(36 + bytes), tag("WAVE");
    tag("fmt "), u32(16), u16(1), u16(uint16_t(channels)), u32(uint32_t(rate)), u32(uint32_t(rate * channels * 2)),
        u16(uint16_t(channels * 2)), u16(16);
    tag("data"), u32(bytes);
    for (int16_t v : pcm) u16(uint16_t(v));
    return out;
}

std::vector<unsigned char> EncodeOgg(const std::vector<const Signal*>& channels, int rate, float quality) {
    std::vector<unsigned char> out;
    if (channels.empty()) return out;
    // The frame count comes from the first channel only.
    size_t frames = channels[0]->size();
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, long(channels.size()), rate, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "mkdata");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x4b4e4f54);
    ogg_page page;
    ogg_packet packet, header, commentHeader, codeHeader;
    auto writePage = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    // The three header packets must come first, and the flush puts them on pages of their own
    // before any audio.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    while (ogg_stream_flush(&stream, &page)) writePage();

    constexpr size_t kChunk = 4096;
    for (size_t done = 0;;) {
        // done only grows by n, so frames - done never goes below zero.
        size_t n = std::min(kChunk, frames - done);
        if (n > 0) {
            // The encoder hands out one float array per channel, not interleaved samples.
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (size_t c = 0; c < channels.size(); ++c)
                std::memcpy(buffer[c], channels[c]->data() + done, n * sizeof(float));
        }
        vorbis_analysis_wrote(&dsp, int(n));  // zero marks the end of the stream
        done += n;
        // Each finished block is analysed and passed through bitrate management. Its packets are
        // then written out as pages fill.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) writePage();
            }
        }
        // The loop runs once more after the last chunk with n = 0, so the encoder is told the
        // input has ended and drains its final blocks before the loop stops.
        if (n == 0) break;
    }
    while (ogg_stream_flush(&stream, &page)) writePage();
    // The encoder states are released in the reverse order of their setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace mkdata
