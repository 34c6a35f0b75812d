// Dungeon generation in four steps, one per update (rooms, walls, region labels, doors and spawns), and
// the placement of monsters and crates that play also uses to refill. All randomness comes from the
// generator GetLev seeded from the clock, so each run's level differs unless a test fixes the seed.
#include <algorithm>
#include <cstdint>
#include <iterator>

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
constexpr int kCells = kWorld * kWorld;
constexpr int kWordsPerRow = kWorld / 64;

// The wall, floor and region layers as the generation steps leave them, in a compact form: a byte per
// cell for the floor kind and the region label, a bit per cell for walls, rows kWorld cells apart.
// Only these steps write those three layers of the grid, always in order from GetLev, which clears
// both; so the sketch agrees with the grid, and the steps after GetLev read it instead of the grid's
// 40-byte cells and touch the grid only at cells they change. Floor only ever appears inside a
// room's rectangle, so each row keeps the columns its rooms cover (left > right: none), and cells
// outside them are known to hold no floor, no region and (inside the border) no wall.
struct Sketch {
    unsigned char floor[kCells];
    unsigned char label[kCells];
    uint64_t wall[kWorld * kWordsPerRow];
    int left[kWorld], right[kWorld];
    int top, bottom;  // the rows with any room

    bool Wall(int x, int y) const { return wall[y * kWordsPerRow + x / 64] >> (x % 64) & 1; }
    void SetWall(int x, int y, bool on) {
        uint64_t bit = uint64_t{1} << (x % 64);
        uint64_t& word = wall[y * kWordsPerRow + x / 64];
        word = on ? word | bit : word & ~bit;
    }
    // An empty level inside its solid border, as GetLev leaves the grid.
    void Clear() {
        std::fill(std::begin(floor), std::end(floor), 0);
        std::fill(std::begin(label), std::end(label), 0);
        std::fill(std::begin(wall), std::end(wall), 0);
        for (int i = 0; i < kWorld; ++i) {
            SetWall(i, 0, true), SetWall(i, kWorld - 1, true);
            SetWall(0, i, true), SetWall(kWorld - 1, i, true);
        }
        std::fill(std::begin(left), std::end(left), kWorld);
        std::fill(std::begin(right), std::end(right), -1);
        top = kWorld, bottom = -1;
    }
    // Cleared at start-up too, which touches every page: a run's first GetLev takes no page faults.
    Sketch() { Clear(); }
};

Sketch sketch;

// Rand(2, kLast) as a function of the generator's next state, for the door step's picks. The draw
// depends only on the state's top 24 bits and never falls as they grow, and one value spans more than
// 2^12 of them; so each of 4096 buckets of the top 12 bits holds its first value and the state from
// which the value is one more. Built once from Rand itself, with the generator's multiplier and
// increment read off the generator, so that it follows whatever the generator does.
class CoordinateDraw {
public:
    CoordinateDraw() {
        using lumen::random::Rnd;
        using lumen::random::Seed;
        int saved = Seed;
        Seed = 0, Rnd(), inc = static_cast<uint32_t>(Seed);
        Seed = 1, Rnd(), mul = static_cast<uint32_t>(Seed) - inc;
        uint32_t inverse = mul;  // Newton's iteration for the odd multiplier's inverse modulo 2^32
        for (int i = 0; i < 5; ++i) inverse *= 2 - mul * inverse;
        auto drawAfter = [&](uint32_t next) {
            Seed = static_cast<int>((next - inc) * inverse);
            return Rand(2, kLast);
        };
        for (uint32_t b = 0; b < kBuckets; ++b) {
            uint32_t low = b << 20, high = low | 0xFFFFF;
            first[b] = drawAfter(low);
            if (drawAfter(high) == first[b]) {
                stepAt[b] = UINT32_MAX;
                continue;
            }
            while (high - low > 1) {  // drawAfter(low) is first[b], drawAfter(high) one more
                uint32_t mid = low + (high - low) / 2;
                (drawAfter(mid) == first[b] ? low : high) = mid;
            }
            stepAt[b] = high;
        }
        Seed = saved;
    }
    int operator()(uint32_t next) const { return first[next >> 20] + (next >= stepAt[next >> 20]); }

    uint32_t mul, inc;

private:
    static constexpr uint32_t kBuckets = 4096;
    int first[kBuckets];
    uint32_t stepAt[kBuckets];
};

const CoordinateDraw coordinateDraw;

// Spawn's rule for a monster's cell, from the sketch and the grid's monster layer.
bool OpenInSketch(const float* g, int x, int y) {
    return sketch.label[y * kWorld + x] > 0 && !sketch.Wall(x, y) && g[Cell(x, y, kMonster)] == 0;
}

// True if any cell of the rectangle (inclusive) has floor.
bool AnyFloor(int left, int top, int right, int bottom) {
    for (int y = top; y <= bottom; ++y) {
        const unsigned char* row = sketch.floor + y * kWorld;
        for (int x = left; x <= right; ++x) {
            if (row[x] > 0) return true;
        }
    }
    return false;
}

// The columns of row y that a room's cells within `reach` rows and columns of it may occupy, clipped
// to the inner cells; empty (left > right) where no room comes that near.
void RoomColumns(int y, int reach, int* left, int* right) {
    *left = kWorld, *right = -1;
    for (int r = std::max(0, y - reach); r <= std::min(kWorld - 1, y + reach); ++r) {
        *left = std::min(*left, sketch.left[r] - reach);
        *right = std::max(*right, sketch.right[r] + reach);
    }
    *left = std::max(*left, 1);
    *right = std::min(*right, kLast);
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

// A monster of a random kind in slot m, on a cell `open` allows; the slot stays empty when none is found.
template <class Open>
void PlaceMonster(int m, Open open) {
    int i = m * kObjSize;
    obj.At(i + kKind) = 0;
    int x, y;
    if (!FindCell(500, 32, open, &x, &y)) return;
    int ty = OKRA_GameType == 1 ? Rand(1, 5) : Rand(1, 9);
    obj.At(i + kKind) = static_cast<float>(ty);
    obj.At(i + kObjX) = static_cast<float>(x);
    obj.At(i + kObjY) = static_cast<float>(y);
    obj.At(i + kObjStepX) = obj.At(i + kObjStepY) = 0;
    obj.At(i + kFrame) = 0;
    obj.At(i + kHits) = static_cast<float>(ty);
    obj.At(i + kTimer) = 0;
    obj.At(i + kAimX) = obj.At(i + kAimY) = 0;
    GridCells()[Cell(x, y, kMonster)] = 1;
}

// A closed crate of a random content on a cell `open` allows, if one is found.
template <class Open>
void PlaceCrate(Open open) {
    int x, y;
    if (!FindCell(1000, 12, open, &x, &y)) return;
    float* g = GridCells();
    g[Cell(x, y, kCrate)] = static_cast<float>(Rand(1, 3));
    if (lumen::random::Rnd(0, 10) < 5) g[Cell(x, y, kCrate)] = static_cast<float>(Rand(4, 5));
}

}  // namespace

// An empty level framed by a solid border, the hero facing down, a fresh time seed and the level's wall
// and floor art; the generation steps follow on the next updates.
void MyGame::GetLev() {
    DBG_FRAME("MyGame.GetLev", this);
    plr.At(kFacing) = 3;
    SeedRnd(kSeedFromClock);
    plr.At(kWallFrame) = static_cast<float>(Rand(0, 5));
    plr.At(kFloorSet) = static_cast<float>(Rand(1, 3));
    float* g = GridCells();
    for (int y = 0; y < kWorld; ++y) {
        std::fill(g + Cell(0, y, 0), g + Cell(kWorld, y, 0), 0.0f);
        for (int x = 0; x < kWorld; ++x) {
            if (x == 0 || y == 0 || x == kWorld - 1 || y == kWorld - 1) g[Cell(x, y, kWall)] = 1;
        }
    }
    sketch.Clear();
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
                if (AnyFloor(x - 2, y - 2, x + 2, y + 2)) ready = 0;
            } while (ready != 1);
            if (k >= 2) {
                int connect = AnyFloor(x - w, y - h, x + w, y + h) ? 1 : 0;
                if (connect == 0) fin = 0;
            }
        } while (fin != 1);
        for (int cy = y - h; cy <= y + h; ++cy) {
            sketch.left[cy] = std::min(sketch.left[cy], x - w);
            sketch.right[cy] = std::max(sketch.right[cy], x + w);
            for (int cx = x - w; cx <= x + w; ++cx) {
                unsigned char& floor = sketch.floor[cy * kWorld + cx];
                if (floor < RoomMaker) {
                    floor = static_cast<unsigned char>(RoomMaker);
                    sketch.label[cy * kWorld + cx] = static_cast<unsigned char>(k);
                    g[Cell(cx, cy, kFloor)] = static_cast<float>(RoomMaker);
                    g[Cell(cx, cy, kRegion)] = static_cast<float>(k);
                }
            }
        }
        sketch.top = std::min(sketch.top, y - h);
        sketch.bottom = std::max(sketch.bottom, y + h);
    }
    Maker = 2;
    plr.At(kHeroX) = plr.At(kHeroY) = 256;
    plr.At(kCameraX) = plr.At(kCameraY) = 256;
    plr.At(kTargetX) = plr.At(kTargetY) = 256;
}

// A cell becomes wall when a neighbour has a higher floor kind, so only cells within one of a room
// can: the two passes (the first reads only floor kinds, the second only walls) visit those.
void MyGame::GetLevC() {
    DBG_FRAME("MyGame.GetLevC", this);
    float* g = GridCells();
    int first = std::max(1, sketch.top - 1), last = std::min(kLast, sketch.bottom + 1);
    for (int y = first; y <= last; ++y) {
        int left, right;
        RoomColumns(y, 1, &left, &right);
        for (int x = left; x <= right; ++x) {
            int kind = sketch.floor[y * kWorld + x];
            bool higher = false;
            for (int ny = y - 1; ny <= y + 1; ++ny) {
                const unsigned char* row = sketch.floor + ny * kWorld;
                higher = higher || row[x - 1] > kind || row[x] > kind || row[x + 1] > kind;
            }
            if (higher) {
                sketch.SetWall(x, y, true);
                g[Cell(x, y, kWall)] = 1;
            }
        }
    }
    for (int y = first; y <= last; ++y) {
        int left, right;
        RoomColumns(y, 1, &left, &right);
        for (int x = left; x <= right; ++x) {
            if (!sketch.Wall(x, y)) continue;
            sketch.floor[y * kWorld + x] = 0;
            sketch.label[y * kWorld + x] = 0;
            g[Cell(x, y, kFloor)] = 0;
            g[Cell(x, y, kRegion)] = 0;
        }
    }
    Maker = 3;
}

// Each sweep runs x in one direction and y in another, and a cell takes the label of the two
// neighbours that come before it in both when their floor kinds match. A cell without floor has no
// label either, so it never takes or gives one: the sweeps visit only the columns of each row that
// rooms cover, in the same order, on the sketch's bytes.
void MyGame::GetLevD() {
    DBG_FRAME("MyGame.GetLevD", this);
    unsigned char* kind = sketch.floor;
    unsigned char* label = sketch.label;
    auto sweep = [&](bool down, bool rightward) {
        int dy = down ? -kWorld : kWorld, dx = rightward ? -1 : 1;  // the neighbours visited before
        for (int i = 0; i <= sketch.bottom - sketch.top; ++i) {
            int y = down ? sketch.top + i : sketch.bottom - i;
            int left = sketch.left[y], right = sketch.right[y];
            for (int j = 0; j <= right - left; ++j) {
                int c = y * kWorld + (rightward ? left + j : right - j);
                if (kind[c] == kind[c + dx]) label[c] = label[c + dx];
                if (kind[c] == kind[c + dy]) label[c] = label[c + dy];
            }
        }
    };
    sweep(true, true);
    sweep(false, false);
    sweep(true, false);
    sweep(false, true);
    sweep(true, true);
    float* g = GridCells();
    MaxSpawn = 0;
    for (int y = sketch.top; y <= sketch.bottom; ++y) {
        for (int x = sketch.left[y]; x <= sketch.right[y]; ++x) {
            int l = label[y * kWorld + x];
            if (l == 0) continue;
            g[Cell(x, y, kRegion)] = static_cast<float>(l);
            MaxSpawn += 1;
        }
    }
    MaxSpawn = MaxSpawn / 5;
    if (MaxSpawn > kMaxMonsterSlots) MaxSpawn = kMaxMonsterSlots;
    Print(String("Max Spawn =") + String(MaxSpawn));
    Maker = 4;
}

// The picks land anywhere in the world and most miss a wall: they test the sketch's wall bits, which
// stay in the cache.
void MyGame::GetLevE() {
    DBG_FRAME("MyGame.GetLevE", this);
    float* g = GridCells();
    for (int r1 = 1; r1 <= kRooms; ++r1) {
        for (int r2 = 1; r2 <= kRooms; ++r2) obj.At(r1 * kJoinedPairs + r2) = 0;
    }
    // Each pick is two draws, x then y; two picks per round, their four states computed straight from
    // the state before them, so that the multiplications do not wait on one another.
    const uint32_t mul = coordinateDraw.mul, inc = coordinateDraw.inc;
    const uint32_t mul2 = mul * mul, inc2 = inc * mul + inc;
    const uint32_t mul3 = mul2 * mul, inc3 = inc2 * mul + inc;
    const uint32_t mul4 = mul3 * mul, inc4 = inc3 * mul + inc;
    auto state = static_cast<uint32_t>(lumen::random::Seed);
    for (int m = 0; m < kDoorAttempts; ++m) {
        int x, y;
        for (;;) {
            uint32_t s1 = mul * state + inc, s2 = mul2 * state + inc2;
            uint32_t s3 = mul3 * state + inc3, s4 = mul4 * state + inc4;
            x = coordinateDraw(s1), y = coordinateDraw(s2);
            if (sketch.Wall(x, y)) {
                state = s2;
                break;
            }
            x = coordinateDraw(s3), y = coordinateDraw(s4);
            state = s4;
            if (sketch.Wall(x, y)) break;
        }
        const unsigned char* at = sketch.label + y * kWorld + x;
        int e = 0;
        if (Join(at[-1], at[1])) e = 1;
        if (Join(at[-kWorld], at[kWorld])) e = 1;
        if (e == 1) {
            sketch.SetWall(x, y, false);
            sketch.floor[y * kWorld + x] = 1;
            sketch.label[y * kWorld + x] = kDoorRegion;
            g[Cell(x, y, kWall)] = 0;
            g[Cell(x, y, kFloor)] = 1;
            g[Cell(x, y, kRegion)] = kDoorRegion;
        }
    }
    lumen::random::Seed = static_cast<int>(state);
    for (int k = 0; k <= MaxSpawn; ++k) {
        Spawn(k);
        if (k < kCrateSlots) SpawnCrate();
    }
    Maker = 5;
}

// While a level is being made (Maker 1 to 4) only the generation steps have written the grid's wall,
// floor and region layers, so the placement reads those from the sketch: the refill in the labels
// step's update and the doors step's placement of every slot try hundreds of cells each, most of them
// outside the rooms. Afterwards play (and tests) may change the grid, which is then read directly.
int MyGame::Spawn(int m) {
    DBG_FRAME("MyGame.Spawn", this, m);
    const float* g = GridCells();
    if (Maker >= 1 && Maker <= 4) {
        PlaceMonster(m, [g](int x, int y) { return OpenInSketch(g, x, y); });
    } else {
        PlaceMonster(m, [g](int x, int y) {
            return g[Cell(x, y, kWall)] == 0 && g[Cell(x, y, kMonster)] == 0 && g[Cell(x, y, kRegion)] > 0;
        });
    }
    return 0;
}

int MyGame::SpawnCrate() {
    DBG_FRAME("MyGame.SpawnCrate", this);
    const float* g = GridCells();
    if (Maker >= 1 && Maker <= 4) {
        PlaceCrate([g](int x, int y) { return OpenInSketch(g, x, y) && g[Cell(x, y, kCrate)] == 0; });
    } else {
        PlaceCrate([g](int x, int y) {
            return g[Cell(x, y, kWall)] == 0 && g[Cell(x, y, kMonster)] == 0 && g[Cell(x, y, kCrate)] == 0 &&
                   g[Cell(x, y, kRegion)] > 0;
        });
    }
    return 0;
}
