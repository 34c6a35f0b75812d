// The game's sprite art as pictures, for the generators that reuse it (badges, title, menu backdrop).
#pragma once

#include "tools/canvas.h"

namespace mkdata {

Canvas HeroSprite(int view, int step);     // 20 x 20; view 0 up, 1 right, 2 down; step 0 standing, 1, 2
Canvas MonsterSprite(int kind, int frame);  // 18 x 18 (the game doubles it); kind 1..9
Canvas CrateSprite(bool open);              // 16 x 15
Canvas ItemSprite(int kind);                // 16 x 16; 0..2 treasure, 3 health, 4 power
Canvas WallPattern(int style);              // 16 x 16, repeating; style 0..5
Canvas FloorPattern(int set, int kind);     // 16 x 16, repeating; set 0..2, kind 1..4

}  // namespace mkdata
