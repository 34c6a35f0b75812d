// Rnd: Seed = Seed x 1664525 + 1013904223 (wrapping), and its top 24 bits as a fraction.
#include "std/random.h"

#include <cmath>
#include <cstdint>

namespace lumen::random {

int Seed = 1234;

float Rnd() {
    uint32_t next = static_cast<uint32_t>(Seed) * 1664525u + 1013904223u;
    Seed = static_cast<int>(next);
    return static_cast<float>(next >> 8) / 16777216.0f;
}

float Rnd(float low, float high) {
    float r = Rnd(high - low) + low;
    return r >= high && low < high ? std::nextafter(high, low) : r;
}

}  // namespace lumen::random
