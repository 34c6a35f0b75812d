// The okra game framework in one include: every subsystem's globals and functions, in namespace okra.
// A program on okra calls lumen::InitGlobals() and then okra::InitGlobals() in its nxInit.
#pragma once

#include "okra/boards.h"
#include "okra/controls.h"
#include "okra/credits.h"
#include "okra/gameover.h"
#include "okra/identity.h"
#include "okra/nameentry.h"
#include "okra/options.h"
#include "okra/particles.h"
#include "okra/pause.h"
#include "okra/scorehud.h"
#include "okra/scores.h"
#include "okra/screen.h"
#include "okra/sound.h"
#include "okra/state.h"
#include "okra/text.h"
#include "okra/world.h"
