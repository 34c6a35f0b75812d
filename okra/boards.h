// The menu's score boards: the local board (right) and, when online boards are on, the online one
// mirrored to the left; the board shown is OKRA_MenuPos[2]. fscale sizes both, 1 the art's own 256
// pixels square.
#pragma once

namespace okra {

void Draw_Scoreboard(float dx, float dy, int noleft, int noright, float fscale = 1);

}  // namespace okra
