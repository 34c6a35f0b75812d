// Dungeon generation in four steps, one per update (rooms, walls, region labels, doors and spawns), and
// the placement of monsters and crates that play also uses to refill. All randomness comes from the
// generator GetLev seeded from the clock, so each run's level differs unless a test fixes the seed.
#include <algorithm>
#include <vector>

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
bool AnyFloor(const float* g, int left, int top, int right, int bottom) {
    for (int x = left; x <= right; ++x) {
        for (int y = top; y <= bottom; ++y) {
            if (g[Cell(x, y, kFloor)] > 0) return true;
        }
    }
    return false;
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
    float* g = GridCells();
    for (int y = 0; y < kWorld; ++y) {
        std::fill(g + Cell(0, y, 0), g + Cell(kWorld, y, 0), 0.0f);
        for (int x = 0; x < kWorld; ++x) {
            if (x == 0 || y == 0 || x == kWorld - 1 || y == kWorld - 1) g[Cell(x, y, kWall)] = 1;
        }
    }
    // Slots from 510 up survive the reset of the object records; the last run's monsters there must
    // not walk into this run before the doors step places every slot again.
    for (int n = 0; n <= MaxSpawn; ++n) obj.At(n * kObjSize + kKind) = 0;
    Maker = 1;
}

void MyGame::GetLevB() {
    DBG_FRAME("MyGame.GetLevB", this);
    float* g = GridCells();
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
                if (AnyFloor(g, x - 2, y - 2, x + 2, y + 2)) ready = 0;
            } while (ready != 1);
            if (k >= 2) {
                int connect = AnyFloor(g, x - w, y - h, x + w, y + h) ? 1 : 0;
                if (connect == 0) fin = 0;
            }
        } while (fin != 1);
        for (int cx = x - w; cx <= x + w; ++cx) {
            for (int cy = y - h; cy <= y + h; ++cy) {
                if (g[Cell(cx, cy, kFloor)] < RoomMaker) {
                    g[Cell(cx, cy, kFloor)] = static_cast<float>(RoomMaker);
                    g[Cell(cx, cy, kRegion)] = static_cast<float>(k);
                }
            }
        }
    }
    Maker = 2;
    plr.At(kHeroX) = plr.At(kHeroY) = 256;
    plr.At(kCameraX) = plr.At(kCameraY) = 256;
    plr.At(kTargetX) = plr.At(kTargetY) = 256;
}

// Both passes read what neither writes (the floor kinds, then the walls), so rows go in the grid's
// memory order.
void MyGame::GetLevC() {
    DBG_FRAME("MyGame.GetLevC", this);
    float* g = GridCells();
    for (int y = 1; y <= kLast; ++y) {
        for (int x = 1; x <= kLast; ++x) {
            float kind = g[Cell(x, y, kFloor)];
            bool higher = false;
            for (int ny = y - 1; ny <= y + 1 && !higher; ++ny) {
                for (int nx = x - 1; nx <= x + 1; ++nx) {
                    if (g[Cell(nx, ny, kFloor)] > kind) {
                        higher = true;
                        break;
                    }
                }
            }
            if (higher) g[Cell(x, y, kWall)] = 1;
        }
    }
    for (int y = 1; y <= kLast; ++y) {
        for (int x = 1; x <= kLast; ++x) {
            if (g[Cell(x, y, kWall)] == 1) {
                g[Cell(x, y, kFloor)] = 0;
                g[Cell(x, y, kRegion)] = 0;
            }
        }
    }
    Maker = 3;
}

// Each sweep runs x in one direction and y in another, and a cell takes the label of the two
// neighbours that come before it in both. Every cell therefore depends only on cells visited before it
// whichever of x and y is the outer loop, so the sweeps visit rows (y outer), in memory order, and they
// run on a compact copy of the floor kinds and labels (2 MB instead of the grid's 40-byte cells): the
// same labels, a fraction of the memory traffic.
void MyGame::GetLevD() {
    DBG_FRAME("MyGame.GetLevD", this);
    float* g = GridCells();
    std::vector<float> kind(kWorld * kWorld), label(kWorld * kWorld);
    for (int y = 0; y < kWorld; ++y) {
        for (int x = 0; x < kWorld; ++x) {
            kind[y * kWorld + x] = g[Cell(x, y, kFloor)];
            label[y * kWorld + x] = g[Cell(x, y, kRegion)];
        }
    }
    // The label rule: C takes N's label when both have the same floor kind.
    auto spread = [&](int x, int y, int nx, int ny) {
        int c = y * kWorld + x, n = ny * kWorld + nx;
        if (kind[c] == kind[n] && label[c] != label[n]) label[c] = label[n];
    };
    for (int y = 1; y <= kLast; ++y) {
        for (int x = 1; x <= kLast; ++x) spread(x, y, x - 1, y), spread(x, y, x, y - 1);
    }
    for (int y = kLast; y >= 1; --y) {
        for (int x = kLast; x >= 1; --x) spread(x, y, x + 1, y), spread(x, y, x, y + 1);
    }
    for (int y = 1; y <= kLast; ++y) {
        for (int x = kLast; x >= 1; --x) spread(x, y, x + 1, y), spread(x, y, x, y - 1);
    }
    for (int y = kLast; y >= 1; --y) {
        for (int x = 1; x <= kLast; ++x) spread(x, y, x - 1, y), spread(x, y, x, y + 1);
    }
    for (int y = 1; y <= kLast; ++y) {
        for (int x = 1; x <= kLast; ++x) spread(x, y, x - 1, y), spread(x, y, x, y - 1);
    }
    MaxSpawn = 0;
    for (int y = 0; y < kWorld; ++y) {
        for (int x = 0; x < kWorld; ++x) {
            float l = label[y * kWorld + x];
            g[Cell(x, y, kRegion)] = l;
            if (x >= 1 && x <= kLast && y >= 1 && y <= kLast && g[Cell(x, y, kWall)] == 0 && l > 0) MaxSpawn += 1;
        }
    }
    MaxSpawn = MaxSpawn / 5;
    if (MaxSpawn > kMaxMonsterSlots) MaxSpawn = kMaxMonsterSlots;
    Print(String("Max Spawn =") + String(MaxSpawn));
    Maker = 4;
}

void MyGame::GetLevE() {
    DBG_FRAME("MyGame.GetLevE", this);
    float* g = GridCells();
    for (int r1 = 1; r1 <= kRooms; ++r1) {
        for (int r2 = 1; r2 <= kRooms; ++r2) obj.At(r1 * kJoinedPairs + r2) = 0;
    }
    // The picks land anywhere in the world and most miss; a byte per cell keeps them in the cache.
    std::vector<unsigned char> wall(kWorld * kWorld);
    for (int y = 0; y < kWorld; ++y) {
        for (int x = 0; x < kWorld; ++x) wall[y * kWorld + x] = g[Cell(x, y, kWall)] == 1;
    }
    for (int m = 0; m < kDoorAttempts; ++m) {
        int x, y;
        do {
            x = Rand(2, kLast);
            y = Rand(2, kLast);
        } while (!wall[y * kWorld + x]);
        int a = static_cast<int>(g[Cell(x - 1, y, kRegion)]);
        int b = static_cast<int>(g[Cell(x + 1, y, kRegion)]);
        int c = static_cast<int>(g[Cell(x, y - 1, kRegion)]);
        int d = static_cast<int>(g[Cell(x, y + 1, kRegion)]);
        int e = 0;
        if (Join(a, b)) e = 1;
        if (Join(c, d)) e = 1;
        if (e == 1) {
            wall[y * kWorld + x] = 0;
            g[Cell(x, y, kWall)] = 0;
            g[Cell(x, y, kFloor)] = 1;
            g[Cell(x, y, kRegion)] = kDoorRegion;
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
    float* g = GridCells();
    auto open = [g](int x, int y) {
        return g[Cell(x, y, kWall)] == 0 && g[Cell(x, y, kMonster)] == 0 && g[Cell(x, y, kRegion)] > 0;
    };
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
    g[Cell(x, y, kMonster)] = 1;
    return 0;
}

int MyGame::SpawnCrate() {
    DBG_FRAME("MyGame.SpawnCrate", this);
    int x, y;
    float* g = GridCells();
    auto open = [g](int x, int y) {
        return g[Cell(x, y, kWall)] == 0 && g[Cell(x, y, kMonster)] == 0 && g[Cell(x, y, kCrate)] == 0 && g[Cell(x, y, kRegion)] > 0;
    };
    if (!FindCell(1000, 12, open, &x, &y)) return 0;
    g[Cell(x, y, kCrate)] = static_cast<float>(Rand(1, 3));
    if (lumen::random::Rnd(0, 10) < 5) g[Cell(x, y, kCrate)] = static_cast<float>(Rand(4, 5));
    return 0;
}
