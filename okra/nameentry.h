// Name entry (open while OKRA_OptCred = 3): the player's name in OKRA_Username, 13 slots of font
// frames (code - 32, 0 the blank); the cursor lives in OKRA_MenuPos[47], shared with the options screen.
#pragma once

namespace okra {

void EnterName(int b);

}  // namespace okra
