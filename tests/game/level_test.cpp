// Level generation: properties that hold for every seed (border, room 1, the wall rule, labels, doors,
// the monster count) and the placement rules of monsters and crates.
#include <map>
#include <vector>

#include "tests/game/game_fixture.h"

using namespace layout;
using okra::grid;
using okra::obj;
using okra::plr;

namespace {

// A copy of the whole grid, so a later step's output can be checked against an earlier step's
// cells.
std::vector<float> Snapshot() { return std::vector<float>(grid.begin(), grid.end()); }

float Layer(const std::vector<float>& g, int x, int y, int layer) { return g[Cell(x, y, layer)]; }

class LevelTest : public GameTest {};

// Runs the five steps in order for each seed and checks each step against the rules of the step
// before it; the steps share the grid, so their order matters.
TEST_F(LevelTest, EveryStepKeepsItsRulesOverManySeeds) {
    for (int seed : {1, 77, 4242, 900001, -5}) {
        SCOPED_TRACE(seed);
        UseSeed(seed);
        game->GetLev();
        EXPECT_EQ(game->Maker, 1);

        game->GetLevB();
        EXPECT_EQ(game->Maker, 2);
        // The rooms step puts the hero, the camera and the target at the world's centre, 256,256.
        EXPECT_EQ(plr.At(kHeroX), 256);
        EXPECT_EQ(plr.At(kHeroY), 256);
        EXPECT_EQ(plr.At(kCameraX), 256);
        EXPECT_EQ(plr.At(kTargetY), 256);
        // Room 1 covers at least the 9 x 9 cells around the centre, 251 to 259 on both axes.
        for (int x = 251; x <= 259; ++x) {
            for (int y = 251; y <= 259; ++y) EXPECT_GT(GridAt(x, y, kFloor), 0) << x << "," << y;
        }
        std::vector<float> rooms = Snapshot();

        game->GetLevC();
        EXPECT_EQ(game->Maker, 3);
        // The wall rule, checked on every cell against the rooms snapshot: a border cell is always
        // wall and keeps its floor value. Any other cell becomes wall if one of its eight
        // neighbours has a higher floor value, and then loses its floor. A cell with floor 1
        // beside a cell with floor 2 becomes wall with floor 0, while the floor-2 cell stays open.
        for (int x = 0; x < kWorld; ++x) {
            for (int y = 0; y < kWorld; ++y) {
                bool border = x == 0 || y == 0 || x == kWorld - 1 || y == kWorld - 1;
                bool expectWall = border;
                if (!border) {
                    for (int nx = x - 1; nx <= x + 1; ++nx) {
                        for (int ny = y - 1; ny <= y + 1; ++ny) {
                            // The cell itself is in the 3 x 3 scan, but it never counts because it
                            // compares equal to itself; border cells are skipped, so x-1 and x+1
                            // stay inside the world.
                            if (Layer(rooms, nx, ny, kFloor) > Layer(rooms, x, y, kFloor)) expectWall = true;
                        }
                    }
                }
                ASSERT_EQ(GridAt(x, y, kWall), expectWall ? 1 : 0) << x << "," << y;
                float expectFloor = expectWall ? (border ? Layer(rooms, x, y, kFloor) : 0) : Layer(rooms, x, y, kFloor);
                ASSERT_EQ(GridAt(x, y, kFloor), expectFloor) << x << "," << y;
            }
        }

        testing::internal::CaptureStdout();
        game->GetLevD();
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(game->Maker, 4);
        int counted = 0;
        for (int x = 1; x <= kLast; ++x) {
            for (int y = 1; y <= kLast; ++y) {
                if (GridAt(x, y, kWall) == 0 && GridAt(x, y, kRegion) > 0) ++counted;
            }
        }
        // MaxSpawn is a fifth of the open, labelled cells, rounded down and capped at 1000: 3203
        // cells give 640, and 6000 give 1000.
        int expected = counted / 5 > 1000 ? 1000 : counted / 5;
        EXPECT_EQ(game->MaxSpawn, expected);
        EXPECT_EQ(printed, "Max Spawn =" + std::to_string(expected) + "\n");

        // Same-kind neighbours share their label nearly everywhere: five sweeps leave only odd shapes split.
        int pairs = 0, split = 0;
        // The loops stop before kLast so that x+1 and y+1 stay inside the grid.
        for (int x = 1; x < kLast; ++x) {
            for (int y = 1; y < kLast; ++y) {
                if (GridAt(x, y, kFloor) == 0) continue;
                for (auto [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
                    if (GridAt(nx, ny, kFloor) != GridAt(x, y, kFloor)) continue;
                    ++pairs;
                    if (GridAt(nx, ny, kRegion) != GridAt(x, y, kRegion)) ++split;
                }
            }
        }
        EXPECT_GT(pairs, 1000);
        // Fewer than one pair in a hundred may have two different labels.
        EXPECT_LT(split * 100, pairs) << split << " of " << pairs << " same-kind neighbours differ";

        game->GetLevE();
        EXPECT_EQ(game->Maker, 5);
        std::map<std::pair<int, int>, int> dedicated;  // doors that can only have been made for one pair
        int doors = 0;
        for (int x = 1; x <= kLast; ++x) {
            for (int y = 1; y <= kLast; ++y) {
                if (GridAt(x, y, kRegion) != kDoorRegion) continue;
                ++doors;
                EXPECT_EQ(GridAt(x, y, kWall), 0);
                EXPECT_EQ(GridAt(x, y, kFloor), 1);
                std::vector<std::pair<int, int>> joined;
                // A door's horizontal neighbours, then its vertical ones. lo/hi put each pair in
                // order, so 5-3 and 3-5 give the same key. Unlabelled cells (0), other doors and
                // same-region pairs are left out.
                for (auto [a, b] : {std::pair{GridAt(x - 1, y, kRegion), GridAt(x + 1, y, kRegion)},
                                    std::pair{GridAt(x, y - 1, kRegion), GridAt(x, y + 1, kRegion)}}) {
                    int lo = static_cast<int>(a < b ? a : b), hi = static_cast<int>(a < b ? b : a);
                    if (lo >= 1 && hi < kDoorRegion && lo != hi) joined.push_back({lo, hi});
                }
                ASSERT_FALSE(joined.empty()) << "door at " << x << "," << y << " joins no two regions";
                // Only a door that joins exactly one pair can be charged to that pair; each such
                // pair may own at most one.
                if (joined.size() == 1) ++dedicated[joined[0]];
            }
        }
        EXPECT_GT(doors, 0);
        for (auto& [pair, count] : dedicated) EXPECT_EQ(count, 1) << pair.first << "-" << pair.second;
        // The border must still be all wall after the doors step.
        for (int x = 0; x < kWorld; ++x) {
            EXPECT_EQ(GridAt(x, 0, kWall), 1);
            EXPECT_EQ(GridAt(x, kWorld - 1, kWall), 1);
            EXPECT_EQ(GridAt(0, x, kWall), 1);
            EXPECT_EQ(GridAt(kWorld - 1, x, kWall), 1);
        }
    }
}

TEST_F(LevelTest, SpawnsFillEverySlotFarFromTheHeroOnOpenFloor) {
    // Game type 1 is Easy; the kind check below allows only kinds 1 to 5.
    okra::OKRA_GameType = 1;
    Generate();
    int crates = 0;
    for (int x = 1; x <= kLast; ++x) {
        for (int y = 1; y <= kLast; ++y) {
            float crate = GridAt(x, y, kCrate);
            if (crate == 0) continue;
            ++crates;
            EXPECT_TRUE(crate >= 1 && crate <= 5) << crate;
            EXPECT_EQ(GridAt(x, y, kWall), 0);
            EXPECT_GT(GridAt(x, y, kRegion), 0);
        }
    }
    EXPECT_EQ(crates, 100);
    // Slots run from 0 to MaxSpawn inclusive, and each must hold a monster whose hits equal its
    // kind. It must stand more than 32 cells from the hero's start, on a cell marked as holding a
    // monster and not a wall.
    for (int n = 0; n <= game->MaxSpawn; ++n) {
        int i = n * kObjSize;
        float kind = obj.At(i + kKind);
        ASSERT_TRUE(kind >= 1 && kind <= 5) << "slot " << n << " kind " << kind << " on Easy";
        EXPECT_EQ(obj.At(i + kHits), kind);
        int x = static_cast<int>(obj.At(i + kObjX)), y = static_cast<int>(obj.At(i + kObjY));
        EXPECT_GT(okra::Dist(x, y, 256, 256), 32);
        EXPECT_EQ(GridAt(x, y, kMonster), 1);
        EXPECT_EQ(GridAt(x, y, kWall), 0);
    }
}

TEST_F(LevelTest, NoOpenCellLeavesTheSlotEmptyAndTheGridUntouched) {
    game->GetLev();  // a bare border: no labelled floor anywhere
    // Slot 3 is given a kind first, so the check below shows that a failed Spawn clears it.
    obj.At(3 * kObjSize + kKind) = 7;
    std::vector<float> before = Snapshot();
    EXPECT_EQ(game->Spawn(3), 0);
    EXPECT_EQ(game->SpawnCrate(), 0);
    EXPECT_EQ(obj.At(3 * kObjSize + kKind), 0);
    EXPECT_TRUE(Snapshot() == before);
}

TEST_F(LevelTest, TheSameSeedGivesTheSameLevelAndAnotherSeedAnother) {
    Generate();
    std::vector<float> first = Snapshot();
    Generate();
    EXPECT_TRUE(Snapshot() == first);
    // A seed one higher must change at least one cell.
    UseSeed(kSeed + 1);
    Generate();
    EXPECT_FALSE(Snapshot() == first);
}

TEST_F(LevelTest, ANewRunClearsTheLastRunsMonstersInHighSlots) {
    Generate();
    // FlushGame keeps records from 510 up, so this test only means something when the level uses
    // slots past 510.
    ASSERT_GT(game->MaxSpawn, 510) << "the fixture's level must use slots beyond the reset range";
    okra::FlushGame(1, 1, 1);  // as a run start does: records from 510 up survive this
    EXPECT_GT(obj.At(game->MaxSpawn * kObjSize + kKind), 0);
    game->GetLev();
    for (int n = 0; n <= game->MaxSpawn; ++n) ASSERT_EQ(obj.At(n * kObjSize + kKind), 0) << n;
}

}  // namespace
