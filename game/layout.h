// Where the game keeps its world in okra's flat float arrays: grid cells and layers, the hero's `plr`
// fields, monster records in `obj` and the bullet records of MyGame::bul (fields hold integers as
// floats); and the image slots the running game draws from.
#pragma once

#include "okra/world.h"

namespace layout {

// grid: cell (x, y) of the 512 x 512 world, rows 520 cells apart, ten layers per cell.
constexpr int kRowStride = 520;
constexpr int kLayers = 10;
constexpr int kWorld = 512;  // cells 0..511 on each axis; 0 and 511 are the solid border
constexpr int kLast = 510;   // the last inner cell the generator and the path field visit

constexpr int kWall = 0;     // 1 wall, 0 open
constexpr int kMonster = 2;  // 1 while a monster stands on (or is stepping into) the cell
constexpr int kCrate = 5;    // 1..5 closed crate of that content kind; negative: opened, counting down
constexpr int kContent = 6;  // frame of the content rising out of an opened crate
constexpr int kPath = 7;     // distance from the hero: 1 on his cell, 2..12 outward, 0 unreached
constexpr int kRegion = 8;   // room number 1..64, kDoorRegion on doors, 0 on walls and outside
constexpr int kFloor = 9;    // floor kind 1..4 (doors 1), 0 no floor
constexpr int kDoorRegion = 99;

constexpr int kCellPixels = 32;  // on screen, at the view's scale

// Image slots of the running game (loaded by the loading screen).
constexpr int kGfx = 1;           // the hero and his shots
constexpr int kTiles = 2;         // floors, walls, crates, their contents and the status icons
constexpr int kMonsterImage = 3;  // the monsters

constexpr int Cell(int x, int y, int layer) { return (y * kRowStride + x) * kLayers + layer; }
inline float& GridAt(int x, int y, int layer) { return okra::grid.At(Cell(x, y, layer)); }
// The grid's floats for whole-world passes whose bounds keep every cell inside 0..511: the last cell is
// checked once here, so the passes index the floats without a check per access.
inline float* GridCells() {
    okra::grid.At(Cell(kWorld - 1, kWorld - 1, kLayers - 1));
    return okra::grid.begin();
}

// plr: the hero (player 1).
constexpr int kHeroX = 1, kHeroY = 2;        // cell
constexpr int kStepX = 3, kStepY = 4;        // step offset in cells, -1 < offset < 1
constexpr int kFacing = 5;                   // 1 up, 2 right, 3 down, 4 left
constexpr int kScreenX = 8, kScreenY = 9;    // screen point where he was last drawn
constexpr int kCameraX = 11, kCameraY = 12;  // cell drawn at the screen centre
constexpr int kTargetX = 13, kTargetY = 14;  // camera target cell
constexpr int kLockedFacing = 15;            // facing at the start of the update
constexpr int kCooldown = 16;                // updates until the next shot; -1 ready
constexpr int kWalkFrame = 21, kWalkTimer = 22;
constexpr int kScore = 50, kHealth = 51, kAwards = 52, kPower = 55;
constexpr int kWallFrame = 61, kFloorSet = 62;

// obj: monster record n at n * kObjSize.
constexpr int kObjSize = 10;
constexpr int kKind = 0;  // 1..9, 0 empty
constexpr int kObjX = 1, kObjY = 2, kObjStepX = 3, kObjStepY = 4;
constexpr int kFrame = 5, kHits = 6, kTimer = 7, kAimX = 8, kAimY = 9;
constexpr int kJoinedPairs = 100;  // the door step's table of joined regions a * 100 + b

// MyGame::bul: 11 bullet records of 10 floats.
constexpr int kBullets = 11, kBulletSize = 10;
constexpr int kShotState = 0;  // 0 free, 1 normal, 2 power
constexpr int kShotX = 1, kShotY = 2, kShotVX = 3, kShotVY = 4, kShotDir = 5;

}  // namespace layout
