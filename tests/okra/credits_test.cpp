// The credits list and screen: record timing, the unseen empty record, insertion, leaving, and a list
// with no records at all.
#include <vector>

#include "tests/okra/screen_fixture.h"
#include "tests/support/child.h"

namespace {

using namespace okra;

// Credits runs only while OKRA_OptCred is 2, so a test sees the screen close when that value
// changes.
class CreditsScreen : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        OKRA_OptCred = 2;
        screen = [] {
            if (OKRA_OptCred == 2) Credits(0);
        };
    }
    // The first entry of each record shown, in order, over n updates.
    std::vector<int> RecordsShown(int n, std::vector<int>* changedAt = nullptr) {
        // Starts with the current first entry and records each new value, plus the update it
        // changed at, whenever OKRA_CredTickB moves.
        std::vector<int> shown{OKRA_CredTickB};
        for (int u = 1; u <= n; ++u) {
            host.RunLoops(1);
            if (OKRA_CredTickB != shown.back()) {
                shown.push_back(OKRA_CredTickB);
                if (changedAt) changedAt->push_back(u);
            }
        }
        return shown;
    }
    // Appends an all-empty record using -37171 as the last argument, the value the insertion test
    // shows adding at the end.
    void GameCredits() {
        DefaultCredits();
        AddCredit("", "", "", "", "", -37171);
    }
};

// The defaults fill entries 0 to 59 and the empty record is entry 60, so the display walks 0 to 55
// and wraps straight back to 0 without showing 60.
TEST_F(CreditsScreen, EachRecordStaysThreeHundredSixtyUpdatesAndTheEmptyOneIsNeverShown) {
    GameCredits();
    ASSERT_EQ(OKRA_Creds, 65);
    std::vector<int> changedAt;
    std::vector<int> shown = RecordsShown(271 + 12 * 360, &changedAt);
    EXPECT_EQ(shown, (std::vector<int>{0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 0, 5}));
    ASSERT_GE(changedAt.size(), 3u);
    EXPECT_EQ(changedAt[0], 271) << "the first record starts a quarter turn in";
    EXPECT_EQ(changedAt[1] - changedAt[0], 360);
    EXPECT_EQ(changedAt[2] - changedAt[1], 360);
}

// A held Up shortens each record's stay from 360 to 72 updates.
TEST_F(CreditsScreen, AHeldDirectionMakesEachRecordLastSeventyTwoUpdates) {
    GameCredits();
    host.PressKey(glfwkey::Up);
    std::vector<int> changedAt;
    RecordsShown(72 * 4, &changedAt);
    ASSERT_GE(changedAt.size(), 3u);
    EXPECT_EQ(changedAt[1] - changedAt[0], 72);
    EXPECT_EQ(changedAt[2] - changedAt[1], 72);
    EXPECT_EQ(OKRA_OptCred, 2) << "a direction does not leave";
}

TEST_F(CreditsScreen, TheCurrentRecordAndThePreviewAreDrawn) {
    GameCredits();
    OKRA_CredTickB = 5;
    host.RunLoops(1);
    EXPECT_TRUE(Shows("Manythanksto"));
    EXPECT_TRUE(Shows("forthewonderful"));
    EXPECT_TRUE(Shows("Graphics")) << "the preview lists the records to come";
    EXPECT_TRUE(Shows("AGameby")) << "the caption";
    EXPECT_TRUE(Shows("Plays:0"));
}

TEST_F(CreditsScreen, AddCreditAppendsOrInsertsAWholeRecord) {
    GameCredits();
    struct Case {
        int specific;
        int newAt;                 // first entry of the new record
        const char* movedHeading;  // the heading five entries after it
    };
    // Specific 0 inserts at the front and 2 before entry 10, while -37171 appends at 65; entry 60
    // then holds the record shifted up from 55, or stays the empty record on append.
    for (Case c : {Case{0, 0, "A game by"}, Case{2, 10, "Graphics"}, Case{-37171, 65, ""}}) {
        // InitCredits empties the list so each case starts again from the same 65 entries.
        InitCredits();
        GameCredits();
        AddCredit("New", "b", "c", "d", "e", c.specific);
        EXPECT_EQ(OKRA_Creds, 70);
        EXPECT_EQ(OKRA_Cred.At(c.newAt), String("New")) << c.specific;
        EXPECT_EQ(OKRA_Cred.At(c.newAt + 4), String("e")) << c.specific;
        EXPECT_EQ(OKRA_Cred.At(c.newAt + 5), String(c.movedHeading)) << c.specific;
        EXPECT_EQ(OKRA_Cred.At(60), c.specific >= 0 ? String("Thanks to") : String("")) << c.specific;
    }
}

// With no records the tick stays at 0 and the caption is still drawn.
TEST_F(CreditsScreen, WithNoRecordsTheScreenStillRunsWithoutAPreview) {
    ASSERT_EQ(OKRA_Creds, 0);
    host.RunLoops(400);
    EXPECT_EQ(OKRA_CredTickB, 0);
    EXPECT_EQ(OKRA_OptCred, 2);
    EXPECT_TRUE(Shows("AGameby"));
}

TEST_F(CreditsScreen, ATapLeavesOnceThePreviousPressIsReleased) {
    GameCredits();
    LoadInterfaceSounds();
    // After LockKeys the Z already held does not leave; the tap at (500, 300) counts only once Z
    // is released, and it plays the confirm sound on a new channel.
    LockKeys();
    host.PressKey(glfwkey::Z);
    host.RunLoops(3);
    EXPECT_EQ(OKRA_OptCred, 2) << "the key held when the screen opened";
    Release(glfwkey::Z);
    int channel = OKRA_LChan;
    Tap(500, 300);
    EXPECT_EQ(OKRA_OptCred, 0);
    EXPECT_NE(OKRA_LChan, channel) << "the confirm sound played";
}

// 204 five-entry records make 1020 entries; the 205th fails with an index error, so it runs in a
// child process whose exit code and output are checked.
TEST_F(CreditsScreen, MoreThanTwoHundredAndFourRecordsRaiseTheIndexError) {
    for (int r = 0; r < 204; ++r) AddCredit("h", "", "", "", "", -37171);
    EXPECT_EQ(OKRA_Creds, 1020);
    ChildResult r = RunChild([] { AddCredit("h", "", "", "", "", -37171); });
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out.rfind("Vesper Runtime Error : Array index out of range\n", 0), 0u) << r.out;
}

}  // namespace
