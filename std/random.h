// The process-wide pseudo-random generator: a linear congruential step on the public Seed.
#pragma once

namespace lumen::random {

extern int Seed;  // 1234 at start; the game framework reseeds it

// A multiple of 2^-24 in [0, 1).
float Rnd();
inline float Rnd(float range) { return Rnd() * range; }
// In [low, high): a sum that rounds up to `high` gives the float just below it.
float Rnd(float low, float high);

}  // namespace lumen::random
