// Exact positions of the active guarded functions, read from the native call stack.
#pragma once

#include "runtime/debugstack.h"

// Overwrites positions[k] (k indexes dbg_frames, 0 the outermost) with the line where frame k's
// function is now, for every frame the debug information can place; returns how many it placed.
int dbg_resolve_positions(dbg_pos* positions, int count);
