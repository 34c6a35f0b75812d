// The application framework in one include, and the start-up of its modules' globals.
#pragma once

#include "lumen/app.h"
#include "lumen/audio.h"
#include "lumen/data.h"
#include "lumen/graphics.h"
#include "lumen/input.h"

namespace lumen {

// Gives every module global of the framework (and the random seed) its initial value; a program's
// nxInit calls it, after the host exists.
void InitGlobals();

}  // namespace lumen
