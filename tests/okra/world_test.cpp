// World arrays: their sizes and grid addressing, the partial resets, FlushGame's exact-1 arguments, the
// clock reseeding of ResetStars, Dist, and the scroll easing RenderWorld ends with.
#include <cmath>

#include "std/random.h"
#include "tests/okra/okra_fixture.h"

namespace {

using namespace okra;

class World : public OkraFixture {
protected:
    void SetUp() override {
        OkraFixture::SetUp();
        // Start runs before every test, so the arrays already have their sizes.
        Start();
    }
};

TEST_F(World, ArraysHaveTheirSizesAndCellsTheirStride) {
    EXPECT_EQ(grid.Length(), 5500000);
    EXPECT_EQ(plr.Length(), 1024);
    EXPECT_EQ(obj.Length(), 10240);
    EXPECT_EQ(part.Length(), 2600);
    EXPECT_EQ(astar.Length(), 2600);
    // Cell (511, 511) at layer 9 indexes 2,662,319, well inside the 5,500,000 grid entries.
    EXPECT_EQ((511 * kGridRow + 511) * kGridLayers + 9, 2662319) << "the last cell the game uses";
    EXPECT_EQ(OKRA_ScrollSpeedX, 8);
    EXPECT_EQ(OKRA_ScrollSpeedY, 8);
}

// Marks the first and last entry of every range a reset may or may not clear.
struct Marks {
    // Edges of the first 5,000,000 grid entries, which a reset may clear, and of the last 500,000,
    // which it never does.
    static constexpr int kGrid[] = {0, 4999999, 5000000, 5499999};
    // 5100 is the first entry of object record 510, the first a reset keeps.
    static constexpr int kObj[] = {0, 5099, 5100, 10239};
    static constexpr int kPlr[] = {0, 1023};
    // Particles are cleared up to entry 2500; 2501 marks the first entry kept.
    static constexpr int kPart[] = {0, 2500, 2501};
    static void Set() {
        for (int i : kGrid) grid.At(i) = 1;
        for (int i : kObj) obj.At(i) = 1;
        for (int i : kPlr) plr.At(i) = 1;
        for (int i : kPart) part.At(i) = 1;
        // Nonzero so the test can see FlushGame zero both.
        OKRA_EndofGame = 40;
        OKRA_EndReason = 2;
    }
};

TEST_F(World, FlushGameClearsOnlyWhatItsArgumentsOfExactlyOneName) {
    struct Case {
        int grid, plrs, objs;
    };
    // 2 and -1 stand beside 0 to show that only the value 1 clears a range.
    const Case cases[] = {{1, 0, 1}, {0, 1, 0}, {1, 1, 1}, {2, -1, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        // Marks are set again for each case, since the previous one may have cleared them.
        Marks::Set();
        FlushGame(c.grid, c.plrs, c.objs);
        SCOPED_TRACE(testing::Message() << "FlushGame(" << c.grid << ", " << c.plrs << ", " << c.objs << ")");
        EXPECT_EQ(grid.At(0), c.grid == 1 ? 0 : 1);
        EXPECT_EQ(grid.At(4999999), c.grid == 1 ? 0 : 1);
        EXPECT_EQ(grid.At(5000000), 1) << "the last 500,000 grid entries are never cleared";
        EXPECT_EQ(grid.At(5499999), 1);
        EXPECT_EQ(plr.At(0), c.plrs == 1 ? 0 : 1);
        EXPECT_EQ(plr.At(1023), c.plrs == 1 ? 0 : 1);
        EXPECT_EQ(obj.At(0), c.objs == 1 ? 0 : 1);
        EXPECT_EQ(obj.At(5099), c.objs == 1 ? 0 : 1);
        EXPECT_EQ(obj.At(5100), 1) << "object records from 510 on keep their values";
        // Particles and the end-of-game state reset whatever the arguments are.
        EXPECT_EQ(part.At(0), 0) << "particles are cleared in every case";
        EXPECT_EQ(part.At(2500), 0);
        EXPECT_EQ(part.At(2501), 1);
        EXPECT_EQ(OKRA_EndofGame, 0);
        EXPECT_EQ(OKRA_EndReason, 0);
    }
}

TEST_F(World, ResetStarsReseedsFromTheClockAndFillsStars0To250) {
    // Star 251 starts at entry 2510, ten entries per star, just past the stars ResetStars fills.
    astar.At(2510) = -1;  // star 251
    host.Advance(12.345);
    int now = lumen::app::Millisecs();
    ResetStars();
    EXPECT_EQ(OKRA_Seed, now);
    // The generator's state after the sky, kept to compare with a later reseed.
    int afterStars = lumen::random::Seed;

    // The same clock gives the same sky: replay the draws from the clock's seed.
    SeedRnd(now);
    EXPECT_EQ(astar.At(0), Rand(0, 15));
    EXPECT_EQ(astar.At(1), lumen::random::Rnd(-128, static_cast<float>(jscrw + 128)));
    // Each of stars 0 to 250 gets an integer field 0 in 0..15, field 3 in 0.25..0.9, field 6 in
    // -2..2 and field 4 zero.
    for (int n = 0; n <= 250; ++n) {
        int i = n * 10;
        ASSERT_TRUE(astar.At(i) >= 0 && astar.At(i) <= 15 && astar.At(i) == std::floor(astar.At(i))) << n;
        ASSERT_TRUE(astar.At(i + 3) >= 0.25f && astar.At(i + 3) <= 0.9f) << n;
        ASSERT_TRUE(astar.At(i + 6) >= -2 && astar.At(i + 6) <= 2) << n;
        ASSERT_EQ(astar.At(i + 4), 0) << n;
    }
    EXPECT_EQ(astar.At(2510), -1);

    // Half a second later the clock reads 500 ms more, and that becomes the new seed.
    host.Advance(0.5);
    ResetStars();
    EXPECT_EQ(OKRA_Seed, now + 500) << "a later flush seeds from the later clock";
    EXPECT_NE(lumen::random::Seed, afterStars);
}

TEST_F(World, DistIsTheStraightLineDistance) {
    EXPECT_EQ(Dist(0, 0, 3, 4), 5);
    EXPECT_EQ(Dist(-1, 2, -1, 2), 0);
    EXPECT_FLOAT_EQ(Dist(10, 10, 9, 11), std::sqrt(2.0f));
}

TEST_F(World, TheScrollClosesAnEighthOfItsDistancePerStep) {
    scrx = 80;
    aimx = 0;
    scry = -16;
    aimy = 16;
    // x closes (0 - 80) / 8 = -10 to 70 and y closes (16 + 16) / 8 = 4 to -12; OKRA_ScrollX and
    // OKRA_ScrollY get each step with its sign turned, 10 and -4.
    EaseScroll();
    EXPECT_EQ(OKRA_ScrollX, 10);
    EXPECT_EQ(scrx, 70);
    EXPECT_EQ(OKRA_ScrollY, -4);
    EXPECT_EQ(scry, -12);
    // Each step keeps seven eighths of the gap, so 200 more steps bring both within 1e-3 of their
    // aims.
    for (int n = 0; n < 200; ++n) EaseScroll();
    EXPECT_NEAR(scrx, 0, 1e-3);
    EXPECT_NEAR(scry, 16, 1e-3);
}

// The easing runs once per frame, as RenderWorld's last step, on the real renderer.
using WorldRendered = OkraRenderFixture;

TEST_F(WorldRendered, EveryRenderEasesTheScrollOnce) {
    Start();
    scrx = 64;
    aimx = 0;
    // Each loop renders once, so the scroll closes two eighths: 64 - 8, then 56 - 7.
    host.RunLoops(2);
    EXPECT_EQ(scrx, 49) << "64, then 56, then 49";
}

}  // namespace
