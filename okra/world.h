// okra world arrays: the tile grid, player, object and star records as flat float arrays allocated
// once at start-up, their resets, and the eased scroll offset that particles are drawn against.
#pragma once

#include "runtime/vesper.h"

namespace okra {

constexpr int kGridLength = 5500000;
constexpr int kPlrLength = 1024;
constexpr int kObjLength = 10240;
constexpr int kStarLength = 2600;
constexpr int kGridRow = 520;    // cells per grid row
constexpr int kGridLayers = 10;  // floats per cell

extern Global<Array<float>> grid, plr, obj, astar;

extern float scrx, aimx, OKRA_ScrollSpeedX, OKRA_ScrollX;
extern float scry, aimy, OKRA_ScrollSpeedY, OKRA_ScrollY;

void InitWorld();

void ResetGrid();
void ResetPlrs();
void ResetObjs();
void ResetStars();
void FlushGame(int grid, int plrs, int objs);
float Dist(float x1, float y1, float x2, float y2);

// Moves the scroll offset one easing step toward its target; RenderWorld ends with it.
void EaseScroll();

}  // namespace okra
