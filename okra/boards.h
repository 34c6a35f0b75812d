// The menu's score boards: the local board (right) and, when online boards are on, the online one
// mirrored to the left; the board shown is OKRA_MenuPos[2].
#pragma once

namespace okra {

void Draw_Scoreboard(float dx, float dy, int noleft, int noright);

}  // namespace okra
