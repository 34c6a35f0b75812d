// The framework's start-up values.
#include "lumen/lumen.h"

#include "std/random.h"

namespace lumen {

void InitGlobals() {
    app::InitGlobals();
    graphics::InitGlobals();
    audio::device = nullptr;
    gxtkInstallAudioLoaders();  // sound files decode even before the sound device exists
    input::device = nullptr;
    random::Seed = 1234;
}

}  // namespace lumen
