// The score shown during play, with lives and the next targets on both boards; hidden in screenshot
// mode. It eases the shown score (plr[100j - 47]) toward the real one each update.
#pragma once

namespace okra {

void ShowScores(int ShowLives, int p1, int p2, int p3, int p4, int p5);

}  // namespace okra
