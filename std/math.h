// Maths helpers and the degree-based built-ins: computed in double precision, rounded to float.
#pragma once

#include <cmath>

namespace lumen::math {

extern const float D2R;  // the float nearest pi / 180 (bits 0x3C8EFA35)
extern const float R2D;  // the float nearest 180 / pi (bits 0x42652EE1)

inline int Abs(int x) { return x < 0 ? static_cast<int>(0u - static_cast<unsigned>(x)) : x; }
inline float Abs(float x) { return x >= 0 ? x : -x; }
inline int Max(int x, int y) { return y < x ? x : y; }
inline float Max(float x, float y) { return x > y ? x : y; }
inline float Clamp(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

inline float Sin(float degrees) { return static_cast<float>(std::sin(static_cast<double>(degrees) * D2R)); }
inline float Cos(float degrees) { return static_cast<float>(std::cos(static_cast<double>(degrees) * D2R)); }
inline float ATan2(float y, float x) { return static_cast<float>(std::atan2(double{y}, double{x}) * R2D); }
inline float Sqrt(float x) { return static_cast<float>(std::sqrt(double{x})); }
inline float Floor(float x) { return static_cast<float>(std::floor(double{x})); }
inline float FMod(float x, float y) { return static_cast<float>(std::fmod(double{x}, double{y})); }

}  // namespace lumen::math
