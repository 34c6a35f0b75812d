// Dungeon generation in four steps, one per update (rooms, walls, region labels, doors and spawns), and
// the placement of monsters and crates that play also uses to refill. All randomness comes from the
// generator GetLev seeded from the clock, so each run's level differs unless a test fixes the seed.
#include <algorithm>
#include <cmath>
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
constexpr int kWordsPerRow = kWorld / 32;
constexpr int kBatchPicks = 32;  // picks a search filters at once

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
    uint32_t wall[kWorld * kWordsPerRow];
    int left[kWorld], right[kWorld];
    int top, bottom;          // the rows with any room
    int leftmost, rightmost;  // and the columns

    bool Wall(int x, int y) const { return wall[y * kWordsPerRow + x / 32] >> (x % 32) & 1; }
    void SetWall(int x, int y, bool on) {
        uint32_t bit = uint32_t{1} << (x % 32);
        uint32_t& word = wall[y * kWordsPerRow + x / 32];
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
        top = leftmost = kWorld, bottom = rightmost = -1;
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
        for (int v = 2, b = 0; v <= kLast; ++v) {
            while (first[b] + (stepAt[b] != UINT32_MAX) < v) ++b;  // the first bucket that reaches v
            firstState[v - 2] = first[b] >= v ? static_cast<uint32_t>(b) << 20 : stepAt[b];
        }
        firstState[kLast - 1] = 0;
    }
    int operator()(uint32_t next) const { return first[next >> 20] + (next >= stepAt[next >> 20]); }

    // The least state whose draw is at least v, for v in 2..kLast + 1 (kLast + 1: none, so 2^32 wraps to 0).
    uint32_t FirstState(int v) const { return firstState[v - 2]; }

    uint32_t mul, inc;

private:
    static constexpr uint32_t kBuckets = 4096;
    int first[kBuckets];
    uint32_t stepAt[kBuckets];
    uint32_t firstState[kLast];
};

const CoordinateDraw coordinateDraw;

// The generator k steps on: state * mul[k] + inc[k], for the steps of up to a batch of picks.
struct Jumps {
    static constexpr int kMax = 2 * kBatchPicks;
    uint32_t mul[kMax + 1], inc[kMax + 1];
    Jumps() {
        mul[0] = 1, inc[0] = 0;
        for (int k = 1; k <= kMax; ++k) {
            mul[k] = mul[k - 1] * coordinateDraw.mul;
            inc[k] = inc[k - 1] * coordinateDraw.mul + coordinateDraw.inc;
        }
    }
    uint32_t operator()(uint32_t state, int k) const { return state * mul[k] + inc[k]; }
};

const Jumps jump;

using Lanes = uint32_t __attribute__((vector_size(32)));

// On x86-64 the vector routines come in an AVX2 build and a baseline one, picked when the program
// starts; elsewhere the compiler's generic vectors serve alone.
#if defined(__x86_64__) && defined(__gnu_linux__)
#define PICK_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PICK_CLONES
#endif

// The steps from a batch's first state to the x and y states of its picks, eight picks to a vector:
// each vector's states come straight from the first state, so the multiplications do not wait on one
// another.
struct PickLanes {
    static constexpr int kBlocks = kBatchPicks / 8;
    Lanes xMul[kBlocks], xInc[kBlocks], yMul[kBlocks], yInc[kBlocks];
    PickLanes() {
        for (int b = 0; b < kBlocks; ++b) {
            for (int j = 0; j < 8; ++j) {
                int pick = 8 * b + j;
                xMul[b][j] = jump.mul[2 * pick + 1], xInc[b][j] = jump.inc[2 * pick + 1];
                yMul[b][j] = jump.mul[2 * pick + 2], yInc[b][j] = jump.inc[2 * pick + 2];
            }
        }
    }
};

const PickLanes lanes;

// The cells a search may find, as the generator states whose draw lands in them: a pick's x state in
// one range and its y state in another (each Rand(2, kLast) never falls as the state grows, so a range
// of cells is a range of states). A range is its first state and its size less one, so that all 2^32
// states fit; `empty` when the rectangle holds no inner cell.
struct Box {
    uint32_t xLow, xLast, yLow, yLast;
    bool empty;

    // The inner cells of the rectangle (inclusive) left..right by top..bottom.
    Box(int left, int top, int right, int bottom) {
        left = std::max(left, 2), top = std::max(top, 2);
        right = std::min(right, kLast), bottom = std::min(bottom, kLast);
        empty = left > right || top > bottom;
        xLow = coordinateDraw.FirstState(left), xLast = coordinateDraw.FirstState(right + 1) - xLow - 1;
        yLow = coordinateDraw.FirstState(top), yLast = coordinateDraw.FirstState(bottom + 1) - yLow - 1;
    }
};

// Which of the kBatchPicks picks after `state` (each two draws, x then y) land in the box: their
// indices in order into `out`, and their number. Eight picks at a time, on vectors of generator states;
// the ranges compare as signed numbers with the sign bit flipped, which vector units do directly.
PICK_CLONES int BoxedPicks(uint32_t state, const Box& box, unsigned char* out) {
    using Signed = int32_t __attribute__((vector_size(32)));
    constexpr uint32_t kSign = 0x80000000;
    const auto xLast = static_cast<int32_t>(box.xLast ^ kSign),
               yLast = static_cast<int32_t>(box.yLast ^ kSign);
    int count = 0;
    for (int b = 0; b < PickLanes::kBlocks; ++b) {
        Lanes xs = lanes.xMul[b] * state + lanes.xInc[b], ys = lanes.yMul[b] * state + lanes.yInc[b];
        Signed in = (reinterpret_cast<Signed>((xs - box.xLow) ^ kSign) <= xLast) &
                    (reinterpret_cast<Signed>((ys - box.yLow) ^ kSign) <= yLast);
        unsigned mask = 0;
        for (int j = 0; j < 8; ++j) mask |= in[j] & (1u << j);
        for (; mask != 0; mask &= mask - 1)
            out[count++] = static_cast<unsigned char>(8 * b + __builtin_ctz(mask));
    }
    return count;
}

// Which of the kBatchPicks picks after `state` land on a wall of the sketch: bit i of the mask for pick
// i. Eight picks at a time, each lane drawing its x and y with Rand's own steps in single precision, a
// rounded multiply and a rounded add as the scalar code does them, and reading its cell's wall bit.
PICK_CLONES uint32_t WallPicks(uint32_t state) {
    using Floats = float __attribute__((vector_size(32)));
    using Signed = int32_t __attribute__((vector_size(32)));
    const float low = 2, high = static_cast<float>(kLast) + 0.99f, range = high - low;
    const float below = std::nextafter(high, low);
    auto draw = [&](const Lanes& states, Signed& cells) {
        Floats unit = __builtin_convertvector(reinterpret_cast<Signed>(states >> 8), Floats) / 16777216.0f;
        Floats r = unit * range + low;
        cells = __builtin_convertvector(r >= high ? below : r, Signed);
    };
    uint32_t mask = 0;
    for (int b = 0; b < PickLanes::kBlocks; ++b) {
        Signed x, y;
        draw(lanes.xMul[b] * state + lanes.xInc[b], x);
        draw(lanes.yMul[b] * state + lanes.yInc[b], y);
        for (int j = 0; j < 8; ++j) {
            mask |= (sketch.wall[y[j] * kWordsPerRow + x[j] / 32] >> (x[j] % 32) & 1) << (8 * b + j);
        }
    }
    return mask;
}

// Runs the picks that follow the generator's state, up to `limit` of them, until one lands on a cell in
// the box that passes `hit`: puts that cell in x and y, leaves the state after its two draws and returns
// its number (1 for the first pick); 0, with the state after all `limit` picks, when none passes. The
// same draws as Rand(2, kLast) twice per pick, with the state kept outside Seed while it runs.
template <class Hit>
int ScanPicks(uint32_t& state, int limit, const Box& box, Hit hit, int* x, int* y) {
    for (int done = 0; done < limit;) {
        int n = std::min(kBatchPicks, limit - done);
        unsigned char boxed[kBatchPicks];
        int count = box.empty ? 0 : BoxedPicks(state, box, boxed);
        for (int i = 0; i < count && boxed[i] < n; ++i) {
            uint32_t xs = jump(state, 2 * boxed[i] + 1), ys = jump(xs, 1);
            int px = coordinateDraw(xs), py = coordinateDraw(ys);
            if (hit(px, py)) {
                state = ys, *x = px, *y = py;
                return done + boxed[i] + 1;
            }
        }
        state = jump(state, 2 * n);
        done += n;
    }
    return 0;
}

const Box kEveryCell(2, 2, kLast, kLast);

// Every cell the sketch may give a region: the rooms' rectangles and the walls (later doors) around them.
Box SketchBox() { return Box(sketch.leftmost - 1, sketch.top - 1, sketch.rightmost + 1, sketch.bottom + 1); }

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
// `open` passes no cell outside the box.
template <class Open>
bool FindCell(int limit, float minDist, const Box& box, Open open, int* cx, int* cy) {
    auto state = static_cast<uint32_t>(lumen::random::Seed);
    float hx = plr.At(kHeroX), hy = plr.At(kHeroY);
    int t = ScanPicks(
        state, limit + 1, box,
        [&](int x, int y) {
            return open(x, y) && lumen::math::Sqrt((x - hx) * (x - hx) + (y - hy) * (y - hy)) > minDist;
        },
        cx, cy);
    lumen::random::Seed = static_cast<int>(state);
    return t >= 1 && t <= limit - 1;
}

// A monster of a random kind in slot m, on a cell `open` allows; the slot stays empty when none is found.
template <class Open>
void PlaceMonster(int m, const Box& box, Open open) {
    int i = m * kObjSize;
    obj.At(i + kKind) = 0;
    int x, y;
    if (!FindCell(500, 32, box, open, &x, &y)) return;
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
void PlaceCrate(const Box& box, Open open) {
    int x, y;
    if (!FindCell(1000, 12, box, open, &x, &y)) return;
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
        sketch.leftmost = std::min(sketch.leftmost, x - w);
        sketch.rightmost = std::max(sketch.rightmost, x + w);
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

// The picks land anywhere in the world and about 99 in 100 miss a wall, so each attempt runs through a
// hundred picks or more: they are tested a batch at a time on vectors, and only the first that lands on
// a wall is drawn again, exactly, to find its cell.
void MyGame::GetLevE() {
    DBG_FRAME("MyGame.GetLevE", this);
    float* g = GridCells();
    for (int r1 = 1; r1 <= kRooms; ++r1) {
        for (int r2 = 1; r2 <= kRooms; ++r2) obj.At(r1 * kJoinedPairs + r2) = 0;
    }
    auto state = static_cast<uint32_t>(lumen::random::Seed);
    for (int m = 0; m < kDoorAttempts; ++m) {
        uint32_t walls;
        while ((walls = WallPicks(state)) == 0) state = jump(state, 2 * kBatchPicks);
        uint32_t xs = jump(state, 2 * __builtin_ctz(walls) + 1);
        int x = coordinateDraw(xs), y = coordinateDraw(state = jump(xs, 1));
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
        PlaceMonster(m, SketchBox(), [g](int x, int y) { return OpenInSketch(g, x, y); });
    } else {
        PlaceMonster(m, kEveryCell, [g](int x, int y) {
            return g[Cell(x, y, kWall)] == 0 && g[Cell(x, y, kMonster)] == 0 && g[Cell(x, y, kRegion)] > 0;
        });
    }
    return 0;
}

int MyGame::SpawnCrate() {
    DBG_FRAME("MyGame.SpawnCrate", this);
    const float* g = GridCells();
    if (Maker >= 1 && Maker <= 4) {
        PlaceCrate(SketchBox(),
                   [g](int x, int y) { return OpenInSketch(g, x, y) && g[Cell(x, y, kCrate)] == 0; });
    } else {
        PlaceCrate(kEveryCell, [g](int x, int y) {
            return g[Cell(x, y, kWall)] == 0 && g[Cell(x, y, kMonster)] == 0 && g[Cell(x, y, kCrate)] == 0 &&
                   g[Cell(x, y, kRegion)] > 0;
        });
    }
    return 0;
}
