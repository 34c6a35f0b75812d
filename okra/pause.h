// Pause handling during play (InGame) and the pause screen with its paddle-and-ball toy.
// The toy keeps its state in `paused`; the button column in OKRA_MenuPos[40..43].
#pragma once

#include "runtime/vesper.h"

namespace okra {

extern int OKRA_Paused;              // 1 while paused
extern Global<Array<float>> paused;  // 5200: the pause toy

// Gives this subsystem's globals their initial values (arrays made fresh).
void InitPause();

void InGame();
void Pause_Menu();

}  // namespace okra
