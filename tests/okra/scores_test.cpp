// Score tables and the end-of-run flow through the headless host: the game-over sequence, the in-game
// score hints and the menu boards, read back from the globals and the draw list of each update.
#include <map>

#include "tests/okra/screen_fixture.h"

namespace {

using namespace okra;

class GameOverOverlay : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        LoadInterfaceSounds();
        OKRA_GameMode = 10;
        screen = [] {
            if (OKRA_EndofGame > 0) GameOver();
        };
    }
};

TEST_F(GameOverOverlay, EachEndReasonShowsItsTwoWords) {
    const std::map<int, std::string> words = {{0, "GameOver"},      {1, "LevelComplete"}, {2, "QuitGame"},
                                              {3, "YouGotCuddled"}, {4, "OutOfTime"},     {5, "!WellDone!"},
                                              {9, "GameOver"}};
    for (const auto& [reason, text] : words) {
        OKRA_EndofGame = 0;
        EndGame(reason);
        host.RunLoops(45);  // the words have slid in by count 41
        EXPECT_EQ(Glyphs(), text) << "reason " << reason;
    }
}

TEST_F(GameOverOverlay, TheSequenceStopsTheTunePlaysTheSoundGoesToTheMenuAndClears) {
    OKRA_MusicPlaying = 1;
    EndGame(0);
    std::map<std::string, int> firstSeenAt;  // the overlay count after the update
    int channel = OKRA_LChan;
    for (int u = 0; u < 200 && OKRA_EndofGame > 0; ++u) {
        int count = OKRA_EndofGame + 1;
        host.RunLoops(1);
        if (u == 10) EndGame(2);  // ignored while the overlay runs
        if (OKRA_MusicPlaying == 0) firstSeenAt.emplace("tune stopped", count);
        if (OKRA_LChan != channel) firstSeenAt.emplace("sound", count);
        if (OKRA_GameMode == 1) firstSeenAt.emplace("menu", count);
        if (OKRA_EndofGame == 0) firstSeenAt.emplace("cleared", count);
        if (count == 100) {
            EXPECT_EQ(Glyphs(), "GameOver") << "the second EndGame changed nothing";
        }
    }
    EXPECT_EQ(firstSeenAt, (std::map<std::string, int>{
                               {"tune stopped", 60}, {"sound", 70}, {"menu", 90}, {"cleared", 161}}));
    EXPECT_EQ(OKRA_EndReason, 0);
    EndGame(3);
    EXPECT_EQ(OKRA_EndReason, 3) << "a new run can end again";
}

TEST_F(GameOverOverlay, TheWordsSlideInFromOppositeSidesAndRestAtTheMiddle) {
    EndGame(0);
    auto firstWordY = [this] { return GlyphRecords().at(0).y; };
    host.RunLoops(38);  // count 39: t = 38, slide -64
    EXPECT_FLOAT_EQ(firstWordY(), 600 / 2 + 64 - 36);
    host.RunLoops(2);  // t = 40: at rest
    EXPECT_FLOAT_EQ(firstWordY(), 600 / 2 - 36);
    EXPECT_FLOAT_EQ(GlyphRecords().back().y, 600 / 2 + 36) << "the second word, below";
}

class ScoreDisplay : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        OKRA_GameType = 2;
        int local[] = {900, 700, 500, 0, 0};
        for (int n = 0; n < 5; ++n) OKRA_Score.At(40 + n) = local[n];
        screen = [] { ShowScores(0, 1, 0, 0, 0, 0); };
    }
    void Show(int score) {
        plr.At(50) = static_cast<float>(score);
        plr.At(53) = static_cast<float>(score);  // the shown score has caught up
        host.RunLoops(1);
    }
    // The hint columns of a single player on an 800-wide screen, beside the score (at y 18): online at
    // x 272, local at 528, each a label at y 13 over the score to beat at y 35.
    std::string Score() const { return Glyphs(336, 14, 464, 22); }
    std::string LocalTarget() const { return Glyphs(464, 31, 800, 39); }
    std::string LocalLabel() const { return Glyphs(400, 9, 800, 17); }
    std::string OnlineTarget() const { return Glyphs(0, 31, 336, 39); }
    std::string OnlineLabel() const { return Glyphs(0, 9, 400, 17); }
    float LocalTargetRed() const {
        for (const Glyph& g : GlyphRecords())
            if (g.x >= 464 && g.y >= 31 && g.y <= 39) return g.red;
        return -1;
    }
};

TEST_F(ScoreDisplay, TheLocalHintIsTheLowestEntryNotYetExceeded) {
    struct Case {
        int score;
        const char* target;
        const char* label;
        bool beaten;
    };
    const Case cases[] = {
        {600, "700", "Beatyour2nd", false}, {950, "900", "Youbeatyourbest", true},
        {0, "500", "Beatyour3rd", false},   {700, "700", "Beatyour2nd", false},  // a tie is not beaten
        {900, "900", "Beatyour1st", false}, {501, "700", "Beatyour2nd", false},
        {500, "500", "Beatyour3rd", false},
    };
    for (const Case& c : cases) {
        Show(c.score);
        EXPECT_EQ(Score(), std::to_string(c.score)) << "the score itself";
        EXPECT_EQ(LocalTarget(), c.target) << c.score;
        EXPECT_EQ(LocalLabel(), c.label) << c.score;
        EXPECT_EQ(LocalTargetRed(), c.beaten ? 100 : 255) << c.score;
        EXPECT_EQ(OnlineTarget(), "") << "no online table";
    }

    for (int n = 0; n < 5; ++n) OKRA_Score.At(40 + n) = 0;
    Show(10);
    EXPECT_EQ(LocalTarget(), "") << "an empty table: nothing to beat";
    EXPECT_EQ(LocalLabel(), "Nobestyet");
}

TEST_F(ScoreDisplay, TheOnlineHintNamesThePlayerToBeat) {
    int online[] = {2000, 1500, 800, 0, 0};
    const char* names[] = {"Ann", "Bob", "Cy", "", ""};
    for (int n = 0; n < 5; ++n) OKRA_OnScore.At(40 + n) = online[n], OKRA_OnName.At(40 + n) = names[n];
    Show(900);
    EXPECT_EQ(OnlineTarget(), "1500");
    EXPECT_EQ(OnlineLabel(), "BeatBob");
    Show(2500);
    EXPECT_EQ(OnlineTarget(), "2000");
    EXPECT_EQ(OnlineLabel(), "YoubeatAnn");
}

TEST_F(ScoreDisplay, TheShownScoreEasesTowardTheScoreAndLivesAreDrawn) {
    plr.At(50) = 600;
    plr.At(51) = 2;
    screen = [] { ShowScores(1, 1, 0, 0, 0, 0); };
    host.RunLoops(1);
    EXPECT_EQ(plr.At(53), 100);
    EXPECT_EQ(Drawn(90, 8), 2) << "one heart per health point, at most three";
    plr.At(51) = 10;
    host.RunLoops(80);
    EXPECT_EQ(plr.At(53), 600) << "snapped once within 1";
    EXPECT_EQ(Drawn(90, 8), 3);

    OKRA_ScreenshotMode = 1;
    host.RunLoops(1);
    EXPECT_EQ(Glyphs(), "") << "screenshot mode hides the score";
}

class Scoreboard : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        OKRA_MenuPos.At(12) = 3;  // three boards listed
        OKRA_MenuPos.At(2) = 1;   // the second: game type 2, block 40
        int local[] = {1234, 900, 0, 0, 0, 1234, 617, 0, 0, 0};
        for (int n = 0; n < 10; ++n) OKRA_Score.At(40 + n) = local[n];
        int online[] = {1500, 1234, 0, 0, 0};
        const char* names[] = {"Ann", "Bob", "", "", ""};
        for (int n = 0; n < 5; ++n) OKRA_OnScore.At(40 + n) = online[n], OKRA_OnName.At(40 + n) = names[n];
        screen = [this] { Draw_Scoreboard(200, 400, noleft, noright); };
    }
    int noleft = 0, noright = 0;
};

// Rows on the art's row bands, 28 apart from 47 above the board's centre; empty places blank.
TEST_F(Scoreboard, TheLocalBoardListsTheFiveBestAndChartsTheRecentRuns) {
    host.RunLoops(1);
    EXPECT_EQ(Glyphs(), "Top51234900Last5runs") << "no online board before a reply; no 0 for an empty place";
    std::vector<float> rowY;
    for (const Glyph& g : GlyphRecords()) {
        bool rows = g.y > 400 - 60 && g.y < 400 + 80;  // below the heading band, above the chart strip
        if (rows && g.c >= '0' && g.c <= '9' && (rowY.empty() || rowY.back() != g.y)) rowY.push_back(g.y);
    }
    EXPECT_EQ(rowY, (std::vector<float>{400 - 47, 400 - 19}));
    std::vector<float> chartY;
    for (int n = 0; n < Sprtup; ++n) {
        if (Field(n, kRecKind) == kKindImage && Field(n, kRecImage) == 74) chartY.push_back(Field(n, kRecY));
    }
    const float base = 400 + 110;  // in the strip under the rows, risen by each run's share of the best
    EXPECT_EQ(chartY, (std::vector<float>{base - 24, base - 12, base, base, base}));

    // "    1234": four blanks before the digits push them right of the centre.
    EXPECT_GT(GlyphRecords().at(4).x, 200 - 56) << "the first digit of the best score";
}

// The online board mirrored beside it: each name and its score on one row, the score ending at the
// frame's right inside.
TEST_F(Scoreboard, TheOnlineBoardIsMirroredBesideIt) {
    OKRA_OnlineBoard = 1;
    host.RunLoops(1);
    EXPECT_EQ(Glyphs(), "Top51234900Last5runsOnlineAnn1500Bob1234");
    EXPECT_EQ(Glyphs(0, 400 - 47, 800, 400 - 47), "1234Ann1500") << "the first row of both boards";
    int mirrored = 0;
    for (int n = 0; n < Sprtup; ++n) {
        mirrored += Field(n, kRecImage) == 82 && Field(n, kRecX) == 800 - 200 && Field(n, kStyleSizeX) == -1;
    }
    EXPECT_EQ(mirrored, 1);

    struct Case {
        int noleft, noright;
        const char* shown;
    };
    for (Case c : {Case{1, 0, "Top51234900Last5runs"}, Case{0, 1, "OnlineAnn1500Bob1234"}, Case{1, 1, ""}}) {
        noleft = c.noleft, noright = c.noright;
        host.RunLoops(1);
        EXPECT_EQ(Glyphs(), c.shown) << c.noleft << c.noright;
    }
}

// A scaled board scales all it draws about its centre.
TEST_F(Scoreboard, AScaledBoardKeepsItsRowsOnItsBands) {
    OKRA_OnlineBoard = 1;
    OKRA_OnScore.At(41) = 1000;  // not the local best, which sways
    screen = [] { Draw_Scoreboard(200, 400, 0, 0, 0.5f); };
    host.RunLoops(1);
    for (const Glyph& g : GlyphRecords()) {
        if (g.c >= '0' && g.c <= '9' && g.y > 400 - 30 && g.y < 400 + 40) {
            EXPECT_TRUE(g.y == 400 - 47 * 0.5f || g.y == 400 - 19 * 0.5f) << g.y;
        }
    }
    for (int n = 0; n < Sprtup; ++n) {
        if (Field(n, kRecImage) == 82) {
            EXPECT_EQ(std::abs(Field(n, kStyleSizeX)), 0.5f);
        }
    }
}

TEST_F(Scoreboard, ABoardOutsideTheListedOnesShowsOnlyTheTitles) {
    OKRA_OnlineBoard = 1;
    for (int board : {3, -1}) {
        OKRA_MenuPos.At(2) = board;
        host.RunLoops(1);
        EXPECT_EQ(Glyphs(), "Top5Online") << board;
    }
    OKRA_MenuPos.At(2) = 0;
    host.RunLoops(1);
    EXPECT_EQ(Glyphs(), "Top5Last5runsOnline") << "an empty board: no scores, and its chart";
}

}  // namespace
