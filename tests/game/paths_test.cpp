// The hero's distance field and the movement matrix, on small hand-made floor plans.
#include <cstdlib>

#include "std/random.h"
#include "tests/game/game_fixture.h"

using namespace layout;

namespace {

class PathsTest : public GameTest {
protected:
    // An empty world, then an open room of kind 1 and label 1 over the rectangle (inclusive).
    void Room(int left, int top, int right, int bottom, int label = 1) {
        for (int x = left; x <= right; ++x) {
            for (int y = top; y <= bottom; ++y) {
                GridAt(x, y, kWall) = 0;
                GridAt(x, y, kFloor) = 1;
                GridAt(x, y, kRegion) = static_cast<float>(label);
            }
        }
    }
    void Wall(int x, int y) {
        GridAt(x, y, kWall) = 1;
        GridAt(x, y, kFloor) = 0;
        GridAt(x, y, kRegion) = 0;
    }
    int Field(int x, int y) { return static_cast<int>(GridAt(x, y, kPath)); }
};

TEST_F(PathsTest, TheFieldGrowsOneRingAtATimeThroughOpenFloorOnly) {
    game->GetLev();
    Room(200, 200, 240, 240);
    for (int y = 200; y <= 240; ++y) Wall(225, y);  // a wall with a door at y = 230
    GridAt(225, 230, kWall) = 0, GridAt(225, 230, kFloor) = 1, GridAt(225, 230, kRegion) = kDoorRegion;
    game->FindPath(222, 226);

    EXPECT_EQ(Field(222, 226), 1);
    int reached = 0;
    for (int x = 195; x <= 245; ++x) {
        for (int y = 195; y <= 245; ++y) {
            int v = Field(x, y);
            if (v == 0 || (x == 222 && y == 226)) continue;
            ++reached;
            ASSERT_TRUE(v >= 2 && v <= 12) << x << "," << y << " = " << v;
            EXPECT_LE(std::abs(x - 222), 12);
            EXPECT_LE(std::abs(y - 226), 12);
            EXPECT_EQ(GridAt(x, y, kWall), 0) << "a wall got a value";
            EXPECT_GT(GridAt(x, y, kRegion), 0);
            bool fromRingBefore = Field(x - 1, y) == v - 1 || Field(x + 1, y) == v - 1 || Field(x, y - 1) == v - 1 ||
                                  Field(x, y + 1) == v - 1;
            EXPECT_TRUE(fromRingBefore) << x << "," << y;
            // Never shorter than the walking distance (the walls force the way round through the door).
            int walk = x > 225 ? std::abs(225 - 222) + std::abs(230 - 226) + std::abs(x - 225) + std::abs(y - 230)
                               : std::abs(x - 222) + std::abs(y - 226);
            EXPECT_GE(v - 1, walk) << x << "," << y;
        }
    }
    EXPECT_GT(reached, 100);

    // Through the one-cell door the field goes on only when the random thinning spares the door and
    // the cell after it at their first chance (7/8 each): most fields get through, not all.
    int through = 0;
    for (int seed = 1; seed <= 16; ++seed) {
        lumen::random::Seed = seed;
        for (int x = 195; x <= 245; ++x) {
            for (int y = 195; y <= 245; ++y) GridAt(x, y, kPath) = 0;
        }
        game->FindPath(222, 226);
        int beyond = 0;
        for (int x = 226; x <= 234; ++x) {
            for (int y = 222; y <= 238; ++y) beyond += Field(x, y) > 0;
        }
        through += beyond > 0;
    }
    EXPECT_GE(through, 8);
    EXPECT_LT(through, 16);
}

TEST_F(PathsTest, GetMatrixOpensFloorAndDoorsAndBlocksMonstersOnlyForMonsters) {
    game->GetLev();
    Room(100, 100, 110, 110);
    GridAt(104, 105, kRegion) = kDoorRegion;           // left: a door is open to everyone
    Wall(106, 105);                                     // right: wall
    GridAt(105, 104, kRegion) = 0;                      // up: floorless, no wall, still closed
    GridAt(105, 106, kMonster) = 1;                     // down: a monster stands there
    GridAt(105, 105, kPath) = 4;
    GridAt(104, 105, kPath) = 3;
    GridAt(105, 106, kPath) = 5;

    struct Case {
        int p, cl, cr, cu, cd;
    };
    for (Case c : {Case{1, 1, 0, 0, 1}, Case{0, 1, 0, 0, 0}}) {
        SCOPED_TRACE(c.p);
        game->GetMatrix(105, 105, c.p);
        EXPECT_EQ(game->cl, c.cl);
        EXPECT_EQ(game->cr, c.cr);
        EXPECT_EQ(game->cu, c.cu);
        EXPECT_EQ(game->cd, c.cd);
        EXPECT_EQ(game->ii, 4);
        EXPECT_EQ(game->il, 3);
        EXPECT_EQ(game->ir, 0);
        EXPECT_EQ(game->id, 5);
    }
}

TEST_F(PathsTest, GetMatrixAtTheEdgeClosesTheOutsideAndKeepsEarlierFieldValues) {
    game->GetLev();
    game->ii = 9, game->il = 8;
    game->GetMatrix(0, 300, 1);
    EXPECT_EQ(game->cl, 0);
    EXPECT_EQ(game->cr, 1);
    EXPECT_EQ(game->ii, 9);
    EXPECT_EQ(game->il, 8);
    game->GetMatrix(511, 511, 0);
    EXPECT_EQ(game->cr, 0);
    EXPECT_EQ(game->cd, 0);
    EXPECT_EQ(game->cu, 1);
}

}  // namespace
