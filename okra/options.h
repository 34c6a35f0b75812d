// The options screen (open while OKRA_OptCred = 1) and Goto, which switches the game mode.
// Cursor and scroll state live in OKRA_MenuPos[46..49]; key latches in kdis[30..38] and kdis[47].
#pragma once

#include "runtime/vesper.h"

namespace okra {

extern Global<Array<int>> OKRA_MenuPos;  // 50: menu cursors and scroll state
extern int OKRA_OptCred;                 // overlay screen: 0 none, 1 options, 2 credits, 3 name entry

// A screen's slot of OKRA_MenuPos.
inline int& Pos(int slot) { return OKRA_MenuPos.At(slot); }

// Gives this subsystem's globals their initial values (arrays made fresh).
void InitOptions();

void Goto(int fn, int ft);
int Option(int fy, int fset, int foption, int ficon, String ftxt, int flow, int fhigh, int ver);
void Options(int lit);

// The background the options, credits and name-entry screens share: the hue-wheel clear colour (lit 0
// dark and saturated, 1 pale) and a drifting field of faint tiles.
void ScreenBackdrop(int lit);

}  // namespace okra
