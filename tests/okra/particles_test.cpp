// Particles: the ring cursor, motion and lifetimes per type, the draw records they leave, and Gimme's
// scores, award counts and floating numbers.
#include <cmath>

#include "std/random.h"
#include "tests/okra/okra_fixture.h"

namespace {

using namespace okra;

// Each particle takes ten consecutive floats of `part`, so record r starts at r * 10 and record
// 1's x is part.At(11).
constexpr int kRecordFloats = 10;
constexpr int kType = 0, kX = 1, kY = 2, kVX = 3, kVY = 4, kLife = 7, kExtra = 8, kInk = 9;

float Field(int record, int field) { return part.At(record * kRecordFloats + field); }

class Particles : public OkraFixture {
protected:
    void SetUp() override {
        OkraFixture::SetUp();
        Start();
    }
    // Runs DoParticles until the record is free; returns the number of runs.
    int Lifetime(int record, int limit = 200) {
        // The count starts at 1, so a record freed by the first DoParticles reports 1. A result of
        // -1 means the record was still in use after `limit` runs.
        for (int n = 1; n <= limit; ++n) {
            DoParticles();
            if (Field(record, kType) == 0) return n;
        }
        return -1;
    }
};

// The cursor is advanced before writing, so the first throw lands in record 1. After 250 throws
// the cursor has wrapped to 0, and record 0 holds the 250th throw's x.
TEST_F(Particles, TheCursorAdvancesBeforeItWritesAndWrapsAt250) {
    ThrowParticle(1, 1, 4, 1, 0, 0);
    EXPECT_EQ(OKRA_Partto, 1);
    EXPECT_EQ(Field(1, kType), 4);
    EXPECT_EQ(Field(0, kType), 0) << "record 0 is only reached by the 250th throw";
    for (int n = 2; n <= 250; ++n) ThrowParticle(static_cast<float>(n), 1, 2, 1, 0, 0);
    EXPECT_EQ(OKRA_Partto, 0);
    EXPECT_EQ(Field(0, kX), 250);
    ThrowParticle(7, 7, 5, 2, 0, 0);
    EXPECT_EQ(OKRA_Partto, 1);
    EXPECT_EQ(Field(1, kType), 5) << "the 251st throw overwrites the oldest";
    EXPECT_EQ(Field(250, kType), 0) << "record 250 is never thrown into";

    // Index 2501 is the x field of record 250, which is past the range the reset clears.
    part.At(2501) = 9;
    ResetParticles();
    EXPECT_EQ(Field(1, kType), 0);
    EXPECT_EQ(part.At(2501), 9) << "the reset clears indices 0..2500 only";
}

TEST_F(Particles, ADirectionOf90MovesRight) {
    ThrowParticle(100, 100, 4, 1, 90, 3);
    DoParticles();
    EXPECT_FLOAT_EQ(Field(1, kX), 103);
    EXPECT_NEAR(Field(1, kY), 100, 1e-5);
    DoParticles();
    EXPECT_FLOAT_EQ(Field(1, kX), 106) << "type 4 keeps its speed";
}

TEST_F(Particles, EachTypeLivesForItsFade) {
    struct Case {
        int type, updates;
    };
    // Life is a float: 1 - 51 x 0.02 is the first value at or below 0, and so on.
    const Case cases[] = {{1, 51}, {2, 51}, {3, 51}, {10, 51}, {4, 67}, {5, 67}, {11, 101}, {7, 51}};
    for (const Case& c : cases) {
        // The table's counts follow from each type's fade rate. Types 4 and 5 fade 0.015 per
        // update: 66 updates leave 0.01, and the 67th reaches -0.005, which frees the record.
        ResetParticles();
        // Resetting the cursor to 0 makes every case's throw land in record 1.
        OKRA_Partto = 0;
        ThrowParticle(400, 300, c.type, 1, 0, 0);
        EXPECT_EQ(Lifetime(1), c.updates) << "type " << c.type;
        EXPECT_EQ(Field(1, kLife), 0) << "type " << c.type;
    }
}

TEST_F(Particles, AParticleBeyondTheMarginIsFreed) {
    // The particle moves 20 to the right in one update and ends at jscrw + 140, beyond the margin.
    ThrowParticle(static_cast<float>(jscrw + 120), 300, 4, 1, 90, 20);
    DoParticles();
    EXPECT_EQ(Field(1, kType), 0) << "drawn at jscrw + 140";
    // The drawing point is x minus scrx, so -100 - (-200) = 100, which is on screen. The second
    // throw goes to record 2.
    scrx = -200;  // the scroll offset moves the drawing point
    ThrowParticle(-100, 300, 4, 1, 0, 0);
    DoParticles();
    EXPECT_NE(Field(2, kType), 0) << "drawn at 100 with the offset";
}

TEST_F(Particles, RecordsAreDrawnWithTheirTypesImageSizeFrameAndLife) {
    OKRA_ImgD.At(71) = 16;  // a 16-frame strip, as loaded by the game
    // The 20 throws fill records 1 to 20, and the throw that follows goes to record 21.
    for (int n = 0; n < 20; ++n) ThrowParticle(200, 150, 4, 6, 0, 0);  // ends in record 20
    ThrowParticle(300, 250, 5, 6, 0, 0);                               // record 21
    Sprtup = 0;
    DoParticles();
    DoParticles();
    // Each DoParticles draws 21 images; the records of the second pass start at 21.
    auto rec = [](int n, int slot) { return OKRA_Draw.At(n * kRecord + slot); };
    // Record 41 is the second pass's drawing of particle 21, the type 5 one. Record 40 is particle
    // 20, a type 4 particle, which draws at size 0.4. The alpha is the life from before this
    // pass's fade, so after two passes it reads 1 - 0.015.
    int last = 41;
    EXPECT_EQ(rec(last, kRecKind), kKindImage);
    EXPECT_EQ(rec(last, kRecImage), 71);
    EXPECT_EQ(rec(last, kRecFrame), 21 % 16);
    EXPECT_FLOAT_EQ(rec(last, kStyleSizeX), 0.5f);
    EXPECT_FLOAT_EQ(rec(last, kStyleAlpha), 1 - 0.015f);
    EXPECT_EQ(rec(last, kStyleBlue), 255) << "ink 6 is blue";
    EXPECT_FLOAT_EQ(rec(40, kStyleSizeX), 0.4f);
    EXPECT_EQ(OKRA_DrawStyle.At(kStyleSizeX), 1) << "the style is reset afterwards";
}

TEST_F(Particles, EachUpdateStepMovesAndDrawsThemFromBuffer) {
    // One host loop runs UpdateWorld, which moves the particles, and then Buffer. After that,
    // Bufferup counts the 20 particle images.
    for (int n = 0; n < 20; ++n) ThrowParticle(200, 150, 4, 1, 90, 1);
    host.RunLoops(1);
    EXPECT_FLOAT_EQ(Field(1, kLife), 1 - 0.015f);
    EXPECT_FLOAT_EQ(Field(1, kX), 201);
    ASSERT_EQ(Bufferup, 20) << "the particles alone fill the swapped list";
    EXPECT_EQ(OKRA_Buffer.At(19 * kRecord + kRecImage), 71);
}

TEST_F(Particles, SmokeSwellsAsItFades) {
    ThrowParticle(400, 300, 1, 1, 0, 0);
    Sprtup = 0;
    for (int n = 0; n < 10; ++n) DoParticles();
    // The tenth draw, record 9, uses the life left after nine fades: 1 - 9 x 0.02 = 0.82, which
    // gives a size of 5 - 4 x 0.82 = 1.72.
    float life = 1 - 9 * 0.02f;
    EXPECT_NEAR(OKRA_Draw.At(9 * kRecord + kStyleSizeX), 5 - 4 * life, 1e-5);
    EXPECT_EQ(OKRA_Draw.At(9 * kRecord + kRecImage), 72);
    EXPECT_LT(Field(1, kVY), 0) << "smoke rises";
}

TEST_F(Particles, RandomDrawsHappenInTheirFixedOrder) {
    // Debris: the fall is drawn before the drag, so replaying the generator reproduces both.
    lumen::random::Seed = 4242;
    ThrowParticle(400, 300, 2, 1, 45, 2);
    float vx = Field(1, kVX), vy = Field(1, kVY);
    // The seed is saved after the throw, so the throw's own random draws are not replayed.
    int seed = lumen::random::Seed;
    DoParticles();
    lumen::random::Seed = seed;
    float fall = lumen::random::Rnd(0.1f, 0.25f);
    float drag = lumen::random::Rnd(0.95f, 0.98f);
    EXPECT_FLOAT_EQ(Field(1, kVY), vy + fall);
    EXPECT_FLOAT_EQ(Field(1, kVX), vx * drag);
}

TEST_F(Particles, BouncingDebrisFindsAFloorNearWhereItWasThrown) {
    for (int n = 0; n < 40; ++n) {
        ThrowParticle(400, 100, 3, 1, 0, 0);
        // Every throw at y 100 gets a floor between 84 and 116.
        EXPECT_GE(Field(OKRA_Partto, kExtra), 84);
        EXPECT_LE(Field(OKRA_Partto, kExtra), 116);
    }
    float floor = Field(1, kExtra);
    bool bounced = false;
    for (int n = 0; n < 50 && !bounced; ++n) {
        DoParticles();
        // Any vertical speed at or below -2.5 is taken as a bounce. The particle is then checked
        // to be below its floor.
        bounced = Field(1, kVY) <= -2.5f;
        if (bounced) {
            EXPECT_GT(Field(1, kY), floor);
        }
    }
    EXPECT_TRUE(bounced);
}

TEST_F(Particles, GimmeAwardsPointsAndThrowsAFloatingScore) {
    struct Case {
        int score;
        float x;
        int player;
        int scoreIndex;  // -1: no player gets it
        bool thrown;
    };
    // The cases cover these results. An x of -3717 still awards points but throws nothing. Player
    // 7's score sits at 650, which is consistent with 100 floats per player from index 50. Players
    // 0 and 8 get no award, but a number is still thrown.
    const Case cases[] = {
        {5, 100, 1, 50, true}, {2, -3717, 1, 50, false}, {3, 10, 7, 650, true},
        {4, 10, 0, -1, true},  {4, 10, 8, -1, true},
    };
    for (const Case& c : cases) {
        ResetPlrs();
        int cursor = OKRA_Partto;
        Gimme(c.score, c.x, 200, c.player);
        SCOPED_TRACE(testing::Message() << "score " << c.score << " player " << c.player);
        if (c.scoreIndex >= 0) {
            EXPECT_EQ(plr.At(c.scoreIndex), c.score);
            EXPECT_EQ(plr.At(c.scoreIndex + 2), 1) << "one award";
        } else {
            for (float v : plr) ASSERT_EQ(v, 0);
        }
        // The cursor advances by one on a throw and wraps from 249 to 0.
        EXPECT_EQ(OKRA_Partto, c.thrown ? (cursor + 1) % 250 : cursor);
        if (c.thrown) {
            // The expected record is type 10 at (x, 200) with zero velocity and life 1, the score
            // in the extra field, and ink 3.
            const float want[kRecordFloats] = {10, c.x, 200, 0, 0, 0, 0, 1, static_cast<float>(c.score), 3};
            for (int f = 0; f < kRecordFloats; ++f) EXPECT_EQ(Field(OKRA_Partto, f), want[f]) << f;
        }
    }
}

TEST_F(Particles, AFloatingScoreShowsItsDigitsAndRisesEverFasterToALimit) {
    // The font is image 99 with 128 frames. Each glyph's frame is its character code minus 32, so
    // the score 45 draws '4' and then '5'.
    OKRA_Font = 99;
    OKRA_ImgD.At(99) = 128;
    Gimme(45, 400, 300, 1);
    Sprtup = 0;
    DoParticles();
    ASSERT_EQ(Sprtup, 2) << "one glyph per digit";
    EXPECT_EQ(OKRA_Draw.At(0 * kRecord + kRecFrame), '4' - 32);
    EXPECT_EQ(OKRA_Draw.At(1 * kRecord + kRecFrame), '5' - 32);
    EXPECT_FLOAT_EQ(OKRA_Draw.At(kStyleSizeX), 0.4f);
    EXPECT_EQ(OKRA_Draw.At(kStyleBlue), 25.5f) << "ink 3 is yellow";
    float previous = Field(1, kVY);
    EXPECT_FLOAT_EQ(previous, -0.02f);
    // Over 30 more passes the rise speeds up, never passing -0.35, and it ends exactly at that
    // limit.
    for (int n = 0; n < 30; ++n) {
        DoParticles();
        float vy = Field(1, kVY);
        EXPECT_LE(vy, previous);
        EXPECT_GE(vy, -0.35f);
        previous = vy;
    }
    EXPECT_FLOAT_EQ(previous, -0.35f);
}

}  // namespace
