// The saved text: Save then Load, every damage rule triggered by editing one field, damaged and foreign
// texts, values that would overflow a 32-bit check, and a file read back by another process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "tests/okra/okra_fixture.h"
#include "tests/support/child.h"

using namespace okra;

namespace {

// The game number SetUp sets; Save writes it into the stamp field, and a text whose stamp differs
// from the current game number loads as foreign.
constexpr int kGame = 545;
// Saved ids that IdentityIsFresh can tell apart from a new id, which Load makes whenever the
// identity is rejected.
constexpr int kSavedIdA = 11111111, kSavedIdB = 222222;

// Field positions in the saved text.
constexpr int kFieldCheckA = 202;
// Fields 203 to 218 hold the 16 name codes and field 219 a user id; the identity check sits at
// 221.
constexpr int kFieldName = 203;
// The identity check is the field just before the first score field, 222.
constexpr int kFieldCheckB = 221;
// Fields 0 to 10533: the version tag, 201 settings, the settings check, the identity fields, then
// 10000 scores with a check after every full block of 32.
constexpr int kFieldsTotal = 10534;
// Field 0 is the version tag, so settings slots 0 to 200 take fields 1 to 201.
int FieldOfSetting(int slot) { return 1 + slot; }
// A check field follows every 32 scores, so score k is pushed on by k / 32 fields. Score 40 is at
// field 222 + 40 + 1 = 263, and score 9999 is at 10533, the last field.
int FieldOfScore(int k) { return 222 + k + k / 32; }
// The check follows the block's last score: block 0's check is at 254 and block 311's at 10517.
// Scores 9984 to 9999 form no full block and have no check.
int FieldOfBlockCheck(int block) { return FieldOfScore(block * 32 + 31) + 1; }

class SavedText : public OkraFixture {
protected:
    void SetUp() override {
        OkraFixture::SetUp();
        Start();
        SetGameNumber(kGame);
    }

    // A state the game could have saved where every value differs from its default and from its
    // neighbours: settings with a range inside it, boards best first.
    static int Filled(int slot) {
        switch (slot) {
            case kSetMusic:
                return 3;
            case kSetSfx:
                return 9;
            case kSetInvertLeft:
                return 0;
            case kSetOverscan:
                return 4;
            case kSetInvertRight:
            case kSetDebug:
            case kSetScreenshot:
            case kSetLoaded:
                return 1;
            default:
                // Other slots get 1000 + 3 * slot, so slot 3 holds 1009, slot 98 holds 1294 and
                // slot 200 holds 1600, the values the tests look for.
                return 1000 + 3 * slot;
        }
    }
    // Strictly falling from 70001 at k = 0 to 8 at k = 9999, all positive and distinct, so a
    // zeroed or shifted score always shows.
    static int FilledScore(int k) { return 7 * (10000 - k) + 1; }
    static void Fill() {
        for (int s = 0; s < kSetLength; ++s) OKRA_Set.At(s) = Filled(s);
        for (int n = 0; n < 16; ++n) OKRA_Username.At(n) = 33 + n;
        OKRA_UserIDA = kSavedIdA;
        OKRA_UserIDB = kSavedIdB;
        for (int k = 0; k < 10000; ++k) OKRA_Score.At(k) = FilledScore(k);
    }

    // Forgets everything, as a new start of the game would, and loads `text` (on a console when `ouya`).
    void LoadText(const std::string& text, int ouya = 0) {
        // InitGlobals wipes what the test set, so anything Load does not restore reads as reset;
        // for example, slot 201 reads 0.
        lumen::app::SaveState(String(text.c_str()));
        okra::InitGlobals();
        SetGameNumber(kGame);
        isOuya = ouya;
        Load();
    }

    // Pieces are taken only up to each bar, so text after the last bar is dropped; the expectation
    // flags such a text.
    static std::vector<std::string> SavedFields() {
        std::string text = lumen::app::LoadState().ToUtf8();
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
            fields.push_back(text.substr(start, bar - start));
        }
        EXPECT_EQ(start, text.size()) << "the text ends with a bar";
        return fields;
    }

    // The inverse of SavedFields: Join(SavedFields()) gives back the saved text, so editing one
    // field changes nothing else.
    static std::string Join(const std::vector<std::string>& fields) {
        std::string text;
        for (const std::string& f : fields) text += f + "|";
        return text;
    }

    static bool ScoresAreSaved(int from, int to) {
        for (int k = from; k < to; ++k) {
            if (OKRA_Score.At(k) != FilledScore(k)) return false;
        }
        return true;
    }
    static bool ScoresAreZero(int from, int to) {
        for (int k = from; k < to; ++k) {
            if (OKRA_Score.At(k) != 0) return false;
        }
        return true;
    }
    static bool IdentityIsSaved() {
        for (int n = 0; n < 16; ++n) {
            if (OKRA_Username.At(n) != 33 + n) return false;
        }
        return OKRA_UserIDA == kSavedIdA && OKRA_UserIDB == kSavedIdB;
    }
    // Tests only the id: a rejected identity gives a new, nonzero id that differs from the saved
    // one.
    static bool IdentityIsFresh() { return OKRA_UserIDA != 0 && OKRA_UserIDA != kSavedIdA; }
    // Fill puts other values in most of these slots, so these values mean Load dropped the saved
    // settings.
    static bool DefaultsStand() {
        return OKRA_Set.At(kSetMusic) == 7 && OKRA_Set.At(kSetSfx) == 7 && OKRA_Set.At(kSetInvertLeft) == 1 &&
               OKRA_Set.At(kSetInvertRight) == 1 && OKRA_Set.At(kSetOverscan) == 0 &&
               OKRA_Set.At(kSetDebug) == 0;
    }
};

TEST_F(SavedText, SaveThenLoadRestoresSettingsIdentityAndEveryScore) {
    Fill();
    Save();
    std::vector<std::string> fields = SavedFields();
    ASSERT_EQ(fields.size(), static_cast<size_t>(kFieldsTotal));
    EXPECT_EQ(fields[0], "OKRA_v2.0");
    // Fill put 1000 + 3 * slot into the stamp slot, yet the field holds the game number: Save
    // stamps the current game.
    EXPECT_EQ(fields[FieldOfSetting(kSetGameStamp)], std::to_string(kGame));

    LoadText(Join(fields));
    for (int s = 0; s <= 200; ++s) {
        // After loading off a console, overscan and screenshot read 0, debug keeps its saved 1 and
        // the stamp holds the game number; every other slot is as Fill left it.
        int expected = s == kSetOverscan || s == kSetScreenshot ? 0
                       : s == kSetDebug                         ? 1
                       : s == kSetGameStamp                     ? kGame
                                                                : Filled(s);
        EXPECT_EQ(OKRA_Set.At(s), expected) << "slot " << s;
    }
    EXPECT_EQ(OKRA_Set.At(201), 0) << "slots above 200 are not saved";
    EXPECT_EQ(OKRA_DebugMode, 1);
    EXPECT_EQ(OKRA_ScreenshotMode, 0);
    EXPECT_TRUE(IdentityIsSaved());
    EXPECT_TRUE(ScoresAreSaved(0, 10000));
}

TEST_F(SavedText, OnAConsoleTheOverscanSurvivesLoading) {
    Fill();
    // Both Save and Load run with isOuya set; off a console the loaded overscan would be 0, as the
    // first test shows.
    isOuya = 1;
    Save();
    std::string text = lumen::app::LoadState().ToUtf8();
    lumen::app::SaveState(String(text.c_str()));
    okra::InitGlobals();
    SetGameNumber(kGame);
    isOuya = 1;
    Load();
    EXPECT_EQ(OKRA_Set.At(kSetOverscan), 4);
}

TEST_F(SavedText, EachDamageRuleFollowsFromEditingOneField) {
    enum Outcome { kSettingsDefaulted, kForeign, kFreshIdentity, kBlockZeroed, kAccepted };
    struct Case {
        const char* what;
        int field;
        Outcome outcome;
        int block;  // the block that is zeroed, for kBlockZeroed
    };
    // Block 311 holds scores 9952 to 9983, the last checked block; score 9990 lies in the
    // unchecked tail.
    const Case cases[] = {
        {"a setting", FieldOfSetting(2), kSettingsDefaulted, 0},
        {"the settings check", kFieldCheckA, kSettingsDefaulted, 0},
        {"the game stamp", FieldOfSetting(kSetGameStamp), kForeign, 0},
        {"a name value", kFieldName + 5, kFreshIdentity, 0},
        {"the user id", kFieldName + 16, kFreshIdentity, 0},
        {"the identity check", kFieldCheckB, kFreshIdentity, 0},
        {"a score of block 0", FieldOfScore(5), kBlockZeroed, 0},
        {"the check of block 0", FieldOfBlockCheck(0), kBlockZeroed, 0},
        {"a score of the last checked block", FieldOfScore(9983), kBlockZeroed, 311},
        {"an unchecked score", FieldOfScore(9990), kAccepted, 0},
    };
    Fill();
    Save();
    const std::vector<std::string> saved = SavedFields();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> fields = saved;
        // Each edited field holds an integer, so adding one changes exactly one value and leaves
        // the layout alone.
        fields[c.field] = std::to_string(std::stoi(fields[c.field]) + 1);
        LoadText(Join(fields));
        switch (c.outcome) {
            case kSettingsDefaulted:
                EXPECT_TRUE(DefaultsStand());
                // Slot 3 (1009) is not one of the defaulted slots, so a failed settings check
                // resets only those.
                EXPECT_EQ(OKRA_Set.At(3), 1009) << "other loaded slots are kept";
                EXPECT_TRUE(IdentityIsSaved());
                EXPECT_TRUE(ScoresAreSaved(0, 10000));
                break;
            case kForeign:
                EXPECT_TRUE(DefaultsStand());
                EXPECT_TRUE(IdentityIsFresh());
                EXPECT_TRUE(ScoresAreZero(0, 10000));
                break;
            case kFreshIdentity:
                EXPECT_EQ(OKRA_Set.At(kSetMusic), Filled(kSetMusic));
                EXPECT_TRUE(IdentityIsFresh());
                EXPECT_TRUE(ScoresAreSaved(0, 10000));
                break;
            case kBlockZeroed:
                EXPECT_EQ(OKRA_Set.At(kSetMusic), Filled(kSetMusic));
                EXPECT_TRUE(IdentityIsSaved());
                // For block 311: scores 0 to 9951 are kept, 9952 to 9983 are zeroed, and 9984 to
                // 9999 are kept.
                EXPECT_TRUE(ScoresAreSaved(0, 32 * c.block));
                EXPECT_TRUE(ScoresAreZero(32 * c.block, 32 * c.block + 32));
                EXPECT_TRUE(ScoresAreSaved(32 * c.block + 32, 10000));
                break;
            case kAccepted:
                EXPECT_TRUE(IdentityIsSaved());
                EXPECT_EQ(OKRA_Score.At(9990), FilledScore(9990) + 1);
                EXPECT_TRUE(ScoresAreSaved(0, 9990));
                break;
        }
    }
}

TEST_F(SavedText, EmptyAndForeignTextsLeaveDefaultsAndAFreshIdentity) {
    Fill();
    Save();
    std::string good = lumen::app::LoadState().ToUtf8();
    // Swapping the first 9 characters replaces only the version tag "OKRA_v2.0", so the tag alone
    // makes these texts foreign.
    for (const std::string& text : {std::string(), std::string("|"), "OKRA_v1.9" + good.substr(9),
                                    "okra_v2.0" + good.substr(9), std::string("garbage\n\x01\xff")}) {
        SCOPED_TRACE(text.substr(0, 12));
        LoadText(text);
        EXPECT_TRUE(DefaultsStand());
        EXPECT_TRUE(IdentityIsFresh());
        // Slot 2 reads 0, not 1006, so no saved setting is used at all.
        EXPECT_EQ(OKRA_Set.At(2), 0);
        EXPECT_TRUE(ScoresAreZero(0, 10000));
    }
}

TEST_F(SavedText, ATruncatedTextUsesTheFieldsItHasAndTestsNoMissingCheck) {
    Fill();
    Save();
    const std::vector<std::string> saved = SavedFields();
    // Keeps fields 0 to n - 1, each followed by its bar.
    auto cut = [&](int n) { return Join(std::vector<std::string>(saved.begin(), saved.begin() + n)); };

    // 100 fields: the tag plus slots 0 to 98.
    LoadText(cut(100));  // inside the settings
    EXPECT_EQ(OKRA_Set.At(98), 1000 + 3 * 98);
    EXPECT_EQ(OKRA_Set.At(99), 0);
    EXPECT_EQ(OKRA_Set.At(kSetMusic), Filled(kSetMusic)) << "the missing check is not tested";
    EXPECT_TRUE(IdentityIsFresh());
    EXPECT_TRUE(ScoresAreZero(0, 10000));

    // 264 fields, through score 40: block 0's check at 254 is present, and scores 32 to 40 load
    // although block 1's check is missing.
    LoadText(cut(FieldOfScore(40) + 1));  // block 0 whole with its check, block 1 in part
    EXPECT_TRUE(IdentityIsSaved());
    EXPECT_TRUE(ScoresAreSaved(0, 41));
    EXPECT_TRUE(ScoresAreZero(41, 10000));

    std::string text = cut(kFieldsTotal);
    // The text ends "|15|8|", the fields of scores 9998 and 9999. Cutting 3 characters leaves "15"
    // with no closing bar, and it is still read; score 9999 is not tested.
    LoadText(text.substr(0, text.size() - 3));  // the last field loses its end
    EXPECT_TRUE(ScoresAreSaved(0, 9999));
}

TEST_F(SavedText, NonNumericFieldsReadAsTheirLeadingNumber) {
    Fill();
    Save();
    std::vector<std::string> fields = SavedFields();
    // All three fields are in the unchecked tail, so no check rejects them. A field reads as its
    // leading number, as 0 with none, and is capped at INT_MAX.
    fields[FieldOfScore(9990)] = "12abc";
    fields[FieldOfScore(9991)] = "abc";
    fields[FieldOfScore(9992)] = "99999999999999";
    LoadText(Join(fields));
    EXPECT_EQ(OKRA_Score.At(9990), 12);
    EXPECT_EQ(OKRA_Score.At(9991), 0);
    EXPECT_EQ(OKRA_Score.At(9992), INT_MAX);
    EXPECT_TRUE(ScoresAreSaved(0, 9984));

    fields = SavedFields();
    // A setting with no leading number makes the settings check fail, so the defaults stand while
    // the identity fields are untouched.
    fields[FieldOfSetting(0)] = "x7";
    LoadText(Join(fields));
    EXPECT_TRUE(DefaultsStand());
    EXPECT_TRUE(IdentityIsSaved());
}

TEST_F(SavedText, ExtremeValuesKeepTheirChecks) {
    // Checks summed over INT_MAX or INT_MIN in every field must still match on load. Negative
    // scores come back as 0, as loading mends them.
    for (int value : {INT_MAX, INT_MIN}) {
        for (int s = 0; s < kSetLength; ++s) OKRA_Set.At(s) = value;
        for (int n = 0; n < 16; ++n) OKRA_Username.At(n) = value;
        OKRA_UserIDA = value;
        OKRA_UserIDB = value;
        for (int k = 0; k < 10000; ++k) OKRA_Score.At(k) = value;
        Save();
        LoadText(lumen::app::LoadState().ToUtf8());
        EXPECT_EQ(OKRA_Set.At(50), value) << "the settings check holds";
        EXPECT_EQ(OKRA_UserIDA, value) << "the identity check holds";
        EXPECT_EQ(OKRA_Score.At(0), std::max(value, 0)) << "block 0's check holds";
        EXPECT_EQ(OKRA_Score.At(9983), std::max(value, 0)) << "the last block's check holds";
    }
}

TEST_F(SavedText, AnotherProcessReadsWhatSaveWrote) {
    // The child's Fill and Save never touch this process's globals, as the next assertion
    // confirms; only the saved file carries the values across.
    ChildResult writer = RunChild([] {
        Fill();
        Save();
        _exit(0);  // not the exit handlers: a sound thread copied from the test process could hang them
    });
    ASSERT_EQ(writer.exitCode, 0);
    ASSERT_EQ(OKRA_UserIDA, 0) << "this process never held the saved values";
    Load();
    EXPECT_EQ(OKRA_Set.At(kSetMusic), Filled(kSetMusic));
    EXPECT_EQ(OKRA_Set.At(200), 1600);
    EXPECT_TRUE(IdentityIsSaved());
    EXPECT_TRUE(ScoresAreSaved(0, 10000));
}

}  // namespace

// A hand-edited text with valid checks cannot put a setting outside its range: overscan -100 would
// blank every screen for good. The mended value is what the next Save writes.
TEST_F(SavedText, LoadedSettingsAreBroughtIntoTheirRanges) {
    struct Case {
        int slot, saved, loaded;
        int ouya = 0;
    };
    // Off a console overscan always loads as 0; on a console it and music are held to 0 to 10; the
    // flag slots are held to 0 and 1.
    const Case cases[] = {
        {kSetOverscan, -100, 0}, {kSetOverscan, -100, 0, 1}, {kSetOverscan, 50, 10, 1},
        {kSetOverscan, 7, 7, 1}, {kSetMusic, -5, 0},         {kSetMusic, 99, 10},
        {kSetSfx, INT_MIN, 0},   {kSetInvertLeft, 7, 1},     {kSetInvertRight, -1, 0},
        {kSetDebug, 2, 1},       {kSetLoaded, 5, 1},         {kSetLoaded, -5, 0},
    };
    for (const Case& c : cases) {
        Fill();
        OKRA_Set.At(c.slot) = c.saved;
        isOuya = c.ouya;
        Save();
        LoadText(lumen::app::LoadState().ToUtf8(), c.ouya);
        EXPECT_EQ(OKRA_Set.At(c.slot), c.loaded) << "slot " << c.slot << " saved as " << c.saved;
        EXPECT_TRUE(IdentityIsSaved()) << "the text's checks held";
        // This second Save writes the mended value. isOuya is then cleared so that the next case
        // starts off a console.
        Save();
        isOuya = 0;
        EXPECT_EQ(SavedFields()[FieldOfSetting(c.slot)], std::to_string(c.loaded)) << "slot " << c.slot;
    }
    Fill();
    // A debug slot of 9 is mended to 1, and OKRA_DebugMode follows the mended slot.
    OKRA_Set.At(kSetDebug) = 9;
    Save();
    LoadText(lumen::app::LoadState().ToUtf8());
    EXPECT_EQ(OKRA_DebugMode, 1);
}

// Values the game never writes are mended on load, and the text keeps its layout and valid checks.
TEST_F(SavedText, NameCodesAndBoardsTheGameNeverWritesAreMended) {
    Fill();
    // Valid name codes run from 0 to kFontFrames - 1: INT_MAX, -1 and kFontFrames become 0, while
    // kFontFrames - 1 is kept.
    OKRA_Username.At(0) = INT_MAX;
    OKRA_Username.At(1) = -1;
    OKRA_Username.At(2) = kFontFrames;
    OKRA_Username.At(3) = kFontFrames - 1;
    const int b = 2 * kScoreBlock;  // the Normal board
    // Pairs of best and award: (10,1), (50,5), (-3,9), (40,4), (0,2). The -3 is mended to 0 before
    // sorting, and each award moves with its score.
    const int best[kPlaces] = {10, 50, -3, 40, 0}, awards[kPlaces] = {1, 5, 9, 4, 2};
    for (int t = 0; t < kPlaces; ++t) {
        OKRA_Score.At(b + kBestScores + t) = best[t];
        OKRA_Score.At(b + kBestAwards + t) = awards[t];
        // The recent runs are 0, -1, 2, -3, 4; the negative ones load as 0.
        OKRA_Score.At(b + kRecentRuns + t) = t % 2 ? -t : t;
    }
    OKRA_Score.At(9990) = -7;
    Save();
    LoadText(lumen::app::LoadState().ToUtf8());

    const int names[4] = {0, 0, 0, kFontFrames - 1};
    for (int n = 0; n < 4; ++n) EXPECT_EQ(OKRA_Username.At(n), names[n]) << "name code " << n;
    EXPECT_EQ(OKRA_UserIDA, kSavedIdA) << "the identity is the saved one";
    // Sorted best first: 50/5, 40/4, 10/1, then the mended 0/9 ahead of the original 0/2, so equal
    // scores keep their order.
    const int sortedBest[kPlaces] = {50, 40, 10, 0, 0}, sortedAwards[kPlaces] = {5, 4, 1, 9, 2};
    for (int t = 0; t < kPlaces; ++t) {
        EXPECT_EQ(OKRA_Score.At(b + kBestScores + t), sortedBest[t]) << "place " << t;
        EXPECT_EQ(OKRA_Score.At(b + kBestAwards + t), sortedAwards[t]) << "place " << t;
        EXPECT_EQ(OKRA_Score.At(b + kRecentRuns + t), t % 2 ? 0 : t) << "recent run " << t;
    }
    // A negative score in the unchecked tail is mended to 0 too.
    EXPECT_EQ(OKRA_Score.At(9990), 0);
    EXPECT_TRUE(ScoresAreSaved(0, b)) << "other boards as saved";
    EXPECT_TRUE(ScoresAreSaved(b + kScoreBlock, 9990));

    // The re-save computes its checks from the mended values, so the reload keeps the identity and
    // score b holds the sorted best, 50.
    Save();
    std::vector<std::string> fields = SavedFields();
    EXPECT_EQ(fields.size(), static_cast<size_t>(kFieldsTotal)) << "the layout is kept";
    EXPECT_EQ(fields[FieldOfScore(b)], "50");
    LoadText(Join(fields));
    EXPECT_EQ(OKRA_UserIDA, kSavedIdA) << "the mended text's checks hold";
    EXPECT_EQ(OKRA_Score.At(b), 50);
    EXPECT_EQ(OKRA_Score.At(b + kBestAwards + 3), 9);
}
