// The generator's state.
#include "std/random.h"

namespace lumen::random {

int Seed = 1234;

}  // namespace lumen::random
