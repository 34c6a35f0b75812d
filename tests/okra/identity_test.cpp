// Identity and scrambling: the game's scrambled payload read back by the score server's own decoder for
// every printable character, the table rules, the name and user-id texts, Left and Right.
#include <set>
#include <string>
#include <vector>

#include "exchange/scorecode.h"
#include "server/protocol.h"
#include "tests/okra/okra_fixture.h"

namespace {

using namespace okra;
namespace sc = scorecode;

// Converts between the framework String and std::string for building inputs and comparing outputs.
std::string Std(const String& s) { return s.ToCString(); }
String Str(const std::string& s) { return String(s.c_str()); }

class Identity : public OkraFixture {
protected:
    void SetUp() override {
        OkraFixture::SetUp();
        Start();
    }
    // Zeroes all 16 slots so a shorter name leaves nothing behind, then stores each character
    // minus 32, so 'B' is 34.
    void SetName(const std::string& name) {
        for (int i = 0; i < 16; ++i) OKRA_Username.At(i) = 0;
        for (size_t i = 0; i < name.size(); ++i) OKRA_Username.At(static_cast<int>(i)) = name[i] - 32;
    }
};

// The payload as the game sends it: id, name, game, version, special, three best runs, trailer.
String Payload() { return MyUserID() + Str("{") + MyName() + Str("{0545{0001{0000{1200{7{0{0{95{3{OKRA{"); }

constexpr int kNameAt = 18;  // the name's place in the payload, after the 17-digit id and its "{"

// Sends names that cover all 95 printable characters, 13 at a time, through Scramble and the
// server's DecodeSubmission, then checks the name, user id and two best runs.
TEST_F(Identity, TheServerDecodesEveryPrintableCharacterOfANameTheGameScrambles) {
    SetGameNumber(545);
    SetKeyword(Str(std::string(sc::kKeyword)));
    NewUser();
    std::vector<std::string> names;
    std::string printable;
    for (int c = 32; c <= 126; ++c) printable += static_cast<char>(c);
    for (size_t at = 0; at < printable.size(); at += 13) names.push_back(printable.substr(at, 13));
    // Two more names chosen so that their scrambled form is the escaped characters: each position's
    // offset is what a blank scrambles to there.
    std::string blanks = Std(Scramble(String(L' ', kNameAt + 13)));
    // If a blank scrambles to offset r at a slot, the name character there is the wanted marker
    // character shifted back by r modulo 95, so that slot scrambles to the marker.
    for (size_t first = 0; first < sc::kMarkers.size(); first += 13) {
        std::string name;
        for (size_t k = first; k < first + 13 && k < sc::kMarkers.size(); ++k) {
            int r = blanks[kNameAt + name.size()] - 32;
            name += static_cast<char>((sc::kMarkers[k].plain - 32 - r + 95) % 95 + 32);
        }
        names.push_back(name);
    }
    std::set<char> escaped;
    for (std::string name : names) {
        // Pads or cuts each name to the 13 characters of the name field.
        name = (name + std::string(13, ' ')).substr(0, 13);
        SetName(name);
        std::string scrambled = Std(Scramble(Payload()));
        // Records every scrambled character that has a marker letter, so the final check can show
        // that each marker was exercised.
        for (char c : scrambled)
            if (sc::MarkerLetterFor(c)) escaped.insert(c);
        // The scrambled text is escaped the way a query carries it, then decoded with the same
        // keyword.
        scores::ScoreQuery query{"0545", sc::Escape(scrambled)};
        scores::Submission got;
        std::string reason;
        ASSERT_TRUE(scores::DecodeSubmission(query, sc::kKeyword, got, reason)) << reason << " name " << name;
        EXPECT_EQ(got.name, name);
        EXPECT_EQ(got.userId, Std(MyUserID()));
        EXPECT_EQ(got.best[0], (scores::BestRun{1200, 7}));
        EXPECT_EQ(got.best[2], (scores::BestRun{95, 3}));
    }
    EXPECT_EQ(escaped.size(), sc::kMarkers.size()) << "every escaped character came up in a scrambled text";
}

// Code units outside 32..126, such as 1, 127 and 0x263A, scramble like spaces; the output keeps
// the input's length and stays printable.
TEST_F(Identity, ScrambleKeepsLengthAndTreatsOutsideCharactersAsBlanks) {
    SetGameNumber(545);
    SetKeyword(Str("a keyword"));
    EXPECT_EQ(Scramble(String()).Length(), 0);
    String hundred(L'x', 100);
    String out = Scramble(hundred);
    ASSERT_EQ(out.Length(), 100);
    for (int i = 0; i < out.Length(); ++i) ASSERT_TRUE(out[i] >= 32 && out[i] <= 126) << i;
    const char16_t outside[] = {u'a', 1, u'b', 127, u'c', 0x263A, 0};
    EXPECT_EQ(Scramble(String(outside)), Scramble(String("a b c ")));
}

// Each entry is (keyword character + index + game number) mod 95, so 'a' at index 0 with game 545
// gives 642 % 95 = 72; a negative game number is stored as positive.
TEST_F(Identity, TheTableChangesOnlyWithAKeywordAndAPositiveGameNumber) {
    EXPECT_EQ(Scramble(Str("Hello {World}")), Str("Hello {World}")) << "a zero table changes nothing";
    SetGameNumber(-545);
    EXPECT_EQ(OKRA_GameNum, 545);
    EXPECT_EQ(OKRA_Scramble.At(0), 0) << "no keyword yet";
    SetKeyword(Str("ab"));
    EXPECT_EQ(OKRA_Scramble.At(0), (97 + 0 + 545) % 95);
    EXPECT_EQ(OKRA_Scramble.At(3), (98 + 3 + 545) % 95);
    int kept = OKRA_Scramble.At(5);
    SetKeyword(String());
    EXPECT_EQ(OKRA_Scramble.At(5), kept) << "an empty keyword leaves the table";
    SetKeyword(Str("zz"));
    SetGameNumber(0);
    EXPECT_EQ(OKRA_Scramble.At(0), (122 + 0 + 545) % 95) << "game number 0 leaves the table";
}

// ID A is built from date fields 0 to 2 as 10000a + 100b + c, and ID B from fields 3 to 5 scaled
// by 10^7, 10^5 and 10^3 plus up to 999; a match with the date read before or after NewUser is
// accepted, covering a clock change between the two reads.
TEST_F(Identity, AFreshIdentityIsNamedNameAndStampedWithTheDateAndTime) {
    Array<int> before = lumen::app::GetDate();
    NewUser();
    Array<int> after = lumen::app::GetDate();
    EXPECT_EQ(Std(MyName()), "Enter Name   ");
    // The slots still hold "Name", with 'e' (101 - 32 = 69) in slot 3 and slot 4 empty, although
    // MyName shows the default text.
    EXPECT_EQ(OKRA_Username.At(3), 69);
    EXPECT_EQ(OKRA_Username.At(4), 0);
    auto matches = [](const Array<int>& d) {
        int time = d.At(3) * 10000000 + d.At(4) * 100000 + d.At(5) * 1000;
        return OKRA_UserIDA == d.At(0) * 10000 + d.At(1) * 100 + d.At(2) && OKRA_UserIDB >= time &&
               OKRA_UserIDB <= time + 999;
    };
    EXPECT_TRUE(matches(before) || matches(after)) << OKRA_UserIDA << " " << OKRA_UserIDB;
    EXPECT_EQ(OKRA_Seed, lumen::app::Millisecs()) << "seeded from the clock";
}

// MyUserID zero-pads A to 8 digits and B to 9, giving 17 digits.
TEST_F(Identity, NameAndUserIdTextsHaveFixedLengths) {
    OKRA_UserIDA = 20240305;
    OKRA_UserIDB = 90703123;
    EXPECT_EQ(Std(MyUserID()), "20240305090703123");
    OKRA_UserIDA = 7;
    OKRA_UserIDB = 0;
    EXPECT_EQ(Std(MyUserID()), "00000007000000000");
    SetName("Bob");
    EXPECT_EQ(Std(MyName()), "Bob          ");
    SetName("Name");
    OKRA_Username.At(12) = 1;  // "!" in the last place: no longer the untouched default
    EXPECT_EQ(Std(MyName()), "Name        !");
}

// Left and Right clamp the count to the text length, so an over-long count, a zero count or an
// empty text all give a result without failing.
TEST_F(Identity, LeftAndRightKeepAtMostTheirLength) {
    struct Case {
        const char* text;
        int len;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc", "def"}, {"abc", 8, "abc", "abc"}, {"abc", 0, "", ""}, {"", 2, "", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(Std(Left(Str(c.text), c.len)), c.left) << c.text << " " << c.len;
        EXPECT_EQ(Std(Right(Str(c.text), c.len)), c.right) << c.text << " " << c.len;
    }
}

}  // namespace
