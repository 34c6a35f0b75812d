// The process-wide pseudo-random generator: a linear congruential step on the public Seed. Inline:
// the game draws hundreds of thousands of numbers in one update while it generates a level.
#pragma once

#include <cmath>
#include <cstdint>

namespace lumen::random {

extern int Seed;  // 1234 at start; the game framework reseeds it

// Seed = Seed x 1664525 + 1013904223 (wrapping), and its top 24 bits as a fraction: a multiple of 2^-24
// in [0, 1).
inline float Rnd() {
    uint32_t next = static_cast<uint32_t>(Seed) * 1664525u + 1013904223u;
    Seed = static_cast<int>(next);
    return static_cast<float>(next >> 8) / 16777216.0f;
}
inline float Rnd(float range) { return Rnd() * range; }
// In [low, high): a sum that rounds up to `high` gives the float just below it.
inline float Rnd(float low, float high) {
    float r = Rnd(high - low) + low;
    return r >= high && low < high ? std::nextafter(high, low) : r;
}

}  // namespace lumen::random
