// The two angle constants, at their exact float values.
#include "std/math.h"

namespace lumen::math {

const float D2R = 0.0174532924f;
const float R2D = 57.2957802f;

}  // namespace lumen::math
