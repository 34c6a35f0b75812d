// Dungeon generation in four steps, one per update (rooms, walls, region labels, doors and spawns), and
// the placement of monsters and crates that play also uses to refill. All randomness comes from the
// generator GetLev seeded from the clock, so each run's level differs unless a test fixes the seed.
#include "game/layout.h"
#include "game/mygame.h"
#include "okra/okra.h"
#include "std/math.h"
#include "std/random.h"

using namespace okra;
using namespace layout;

namespace {

constexpr int kRooms = 64;
constexpr int kDoorAttempts = 5001;
constexpr int kMaxMonsterSlots = 1000;
constexpr int kCrateSlots = 100;

// True if any cell of the rectangle (inclusive) has floor.
bool AnyFloor(int left, int top, int right, int bottom) {
    for (int x = left; x <= right; ++x) {
        for (int y = top; y <= bottom; ++y) {
            if (GridAt(x, y, kFloor) > 0) return true;
        }
    }
    return false;
}

// The label rule of the region sweeps: C takes N's label when both have the same floor kind.
void Spread(int x, int y, int nx, int ny) {
    float& label = GridAt(x, y, kRegion);
    float neighbour = GridAt(nx, ny, kRegion);
    if (GridAt(x, y, kFloor) == GridAt(nx, ny, kFloor) && label != neighbour) label = neighbour;
}

// Marks the pair (a, b) joined if it is two distinct labelled regions not joined yet; true if marked.
bool Join(int a, int b) {
    if (a == b || a < 1 || b < 1 || a >= kDoorRegion || b >= kDoorRegion) return false;
    if (obj.At(a * kJoinedPairs + b) != 0 || obj.At(b * kJoinedPairs + a) != 0) return false;
    obj.At(a * kJoinedPairs + b) = 1;
    return true;
}

// A random inner cell more than `minDist` from the hero that passes `open`, within `limit` + 1
// attempts; false when only the last two attempts (or none) found one, as the search is specified.
template <class Open>
bool FindCell(int limit, float minDist, Open open, int* cx, int* cy) {
    int t = 0;
    int x, y;
    for (;;) {
        x = Rand(2, kLast);
        y = Rand(2, kLast);
        float dist = lumen::math::Sqrt((x - plr.At(kHeroX)) * (x - plr.At(kHeroX)) +
                                       (y - plr.At(kHeroY)) * (y - plr.At(kHeroY)));
        bool fin = open(x, y) && dist > minDist;
        t += 1;
        if (t > limit) fin = true;
        if (fin) break;
    }
    *cx = x;
    *cy = y;
    return t <= limit - 1;
}

}  // namespace

// An empty level framed by a solid border, the hero facing down, a fresh time seed and the level's wall
// and floor art; the generation steps follow on the next updates.
void MyGame::GetLev() {
    DBG_FRAME("MyGame.GetLev", this);
    plr.At(kFacing) = 3;
    SeedRnd(-37171650);
    plr.At(kWallFrame) = static_cast<float>(Rand(0, 5));
    plr.At(kFloorSet) = static_cast<float>(Rand(1, 3));
    for (int x = 0; x < kWorld; ++x) {
        for (int y = 0; y < kWorld; ++y) {
            for (int layer = 0; layer < kLayers; ++layer) GridAt(x, y, layer) = 0;
            if (x == 0 || y == 0 || x == kWorld - 1 || y == kWorld - 1) GridAt(x, y, kWall) = 1;
        }
    }
    // Slots from 510 up survive the reset of the object records; the last run's monsters there must
    // not walk into this run before the doors step places every slot again.
    for (int n = 0; n <= MaxSpawn; ++n) obj.At(n * kObjSize + kKind) = 0;
    Maker = 1;
}

void MyGame::GetLevB() {
    DBG_FRAME("MyGame.GetLevB", this);
    for (int k = 1; k <= kRooms; ++k) {
        int RoomMaker = Rand(1, 4);
        int x, y, w, h;
        int fin;
        do {
            fin = 1;
            int ready;
            do {
                ready = 1;
                x = 5 * (Rand(50, 450) / 5);
                y = 5 * (Rand(50, 450) / 5);
                if (k == 1) x = y = 255;
                w = Rand(4, 7);
                h = Rand(4, 7);
                if (AnyFloor(x - 2, y - 2, x + 2, y + 2)) ready = 0;
            } while (ready != 1);
            if (k >= 2) {
                int connect = AnyFloor(x - w, y - h, x + w, y + h) ? 1 : 0;
                if (connect == 0) fin = 0;
            }
        } while (fin != 1);
        for (int cx = x - w; cx <= x + w; ++cx) {
            for (int cy = y - h; cy <= y + h; ++cy) {
                if (GridAt(cx, cy, kFloor) < RoomMaker) {
                    GridAt(cx, cy, kFloor) = static_cast<float>(RoomMaker);
                    GridAt(cx, cy, kRegion) = static_cast<float>(k);
                }
            }
        }
    }
    Maker = 2;
    plr.At(kHeroX) = plr.At(kHeroY) = 256;
    plr.At(kCameraX) = plr.At(kCameraY) = 256;
    plr.At(kTargetX) = plr.At(kTargetY) = 256;
}

void MyGame::GetLevC() {
    DBG_FRAME("MyGame.GetLevC", this);
    for (int x = 1; x <= kLast; ++x) {
        for (int y = 1; y <= kLast; ++y) {
            float kind = GridAt(x, y, kFloor);
            bool higher = false;
            for (int nx = x - 1; nx <= x + 1 && !higher; ++nx) {
                for (int ny = y - 1; ny <= y + 1; ++ny) {
                    if (GridAt(nx, ny, kFloor) > kind) {
                        higher = true;
                        break;
                    }
                }
            }
            if (higher) GridAt(x, y, kWall) = 1;
        }
    }
    for (int x = 1; x <= kLast; ++x) {
        for (int y = 1; y <= kLast; ++y) {
            if (GridAt(x, y, kWall) == 1) {
                GridAt(x, y, kFloor) = 0;
                GridAt(x, y, kRegion) = 0;
            }
        }
    }
    Maker = 3;
}

void MyGame::GetLevD() {
    DBG_FRAME("MyGame.GetLevD", this);
    for (int x = 1; x <= kLast; ++x) {
        for (int y = 1; y <= kLast; ++y) Spread(x, y, x - 1, y), Spread(x, y, x, y - 1);
    }
    for (int x = kLast; x >= 1; --x) {
        for (int y = kLast; y >= 1; --y) Spread(x, y, x + 1, y), Spread(x, y, x, y + 1);
    }
    for (int x = kLast; x >= 1; --x) {
        for (int y = 1; y <= kLast; ++y) Spread(x, y, x + 1, y), Spread(x, y, x, y - 1);
    }
    for (int x = 1; x <= kLast; ++x) {
        for (int y = kLast; y >= 1; --y) Spread(x, y, x - 1, y), Spread(x, y, x, y + 1);
    }
    MaxSpawn = 0;
    for (int x = 1; x <= kLast; ++x) {
        for (int y = 1; y <= kLast; ++y) {
            Spread(x, y, x - 1, y);
            Spread(x, y, x, y - 1);
            if (GridAt(x, y, kWall) == 0 && GridAt(x, y, kRegion) > 0) MaxSpawn += 1;
        }
    }
    MaxSpawn = MaxSpawn / 5;
    if (MaxSpawn > kMaxMonsterSlots) MaxSpawn = kMaxMonsterSlots;
    Print(String("Max Spawn =") + String(MaxSpawn));
    Maker = 4;
}

void MyGame::GetLevE() {
    DBG_FRAME("MyGame.GetLevE", this);
    for (int r1 = 1; r1 <= kRooms; ++r1) {
        for (int r2 = 1; r2 <= kRooms; ++r2) obj.At(r1 * kJoinedPairs + r2) = 0;
    }
    for (int m = 0; m < kDoorAttempts; ++m) {
        int x, y;
        do {
            x = Rand(2, kLast);
            y = Rand(2, kLast);
        } while (GridAt(x, y, kWall) != 1);
        int a = static_cast<int>(GridAt(x - 1, y, kRegion));
        int b = static_cast<int>(GridAt(x + 1, y, kRegion));
        int c = static_cast<int>(GridAt(x, y - 1, kRegion));
        int d = static_cast<int>(GridAt(x, y + 1, kRegion));
        int e = 0;
        if (Join(a, b)) e = 1;
        if (Join(c, d)) e = 1;
        if (e == 1) {
            GridAt(x, y, kWall) = 0;
            GridAt(x, y, kFloor) = 1;
            GridAt(x, y, kRegion) = kDoorRegion;
        }
    }
    for (int k = 0; k <= MaxSpawn; ++k) {
        Spawn(k);
        if (k < kCrateSlots) SpawnCrate();
    }
    Maker = 5;
}

int MyGame::Spawn(int m) {
    DBG_FRAME("MyGame.Spawn", this, m);
    int i = m * kObjSize;
    obj.At(i + kKind) = 0;
    int x, y;
    auto open = [](int x, int y) { return GridAt(x, y, kWall) == 0 && GridAt(x, y, kMonster) == 0 && GridAt(x, y, kRegion) > 0; };
    if (!FindCell(500, 32, open, &x, &y)) return 0;
    int ty = OKRA_GameType == 1 ? Rand(1, 5) : Rand(1, 9);
    obj.At(i + kKind) = static_cast<float>(ty);
    obj.At(i + kObjX) = static_cast<float>(x);
    obj.At(i + kObjY) = static_cast<float>(y);
    obj.At(i + kObjStepX) = obj.At(i + kObjStepY) = 0;
    obj.At(i + kFrame) = 0;
    obj.At(i + kHits) = static_cast<float>(ty);
    obj.At(i + kTimer) = 0;
    obj.At(i + kAimX) = obj.At(i + kAimY) = 0;
    GridAt(x, y, kMonster) = 1;
    return 0;
}

int MyGame::SpawnCrate() {
    DBG_FRAME("MyGame.SpawnCrate", this);
    int x, y;
    auto open = [](int x, int y) {
        return GridAt(x, y, kWall) == 0 && GridAt(x, y, kMonster) == 0 && GridAt(x, y, kCrate) == 0 && GridAt(x, y, kRegion) > 0;
    };
    if (!FindCell(1000, 12, open, &x, &y)) return 0;
    GridAt(x, y, kCrate) = static_cast<float>(Rand(1, 3));
    if (lumen::random::Rnd(0, 10) < 5) GridAt(x, y, kCrate) = static_cast<float>(Rand(4, 5));
    return 0;
}
