// The game-over overlay, drawn while OKRA_EndofGame counts its frames (EndGame starts it); at frame 90
// it sends the game to the menu and at 161 it clears the end state.
#pragma once

namespace okra {

void GameOver();

}  // namespace okra
