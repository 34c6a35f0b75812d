// The scramble code shared with the game: the table, the scramble and its inverse, the marker escapes.
#include <gtest/gtest.h>

#include <random>

#include "exchange/scorecode.h"

namespace sc = scorecode;

namespace {

std::string RandomText(std::mt19937& rng, std::size_t length) {
    std::uniform_int_distribution<int> code(32, 126);
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s += static_cast<char>(code(rng));
    return s;
}

}  // namespace

TEST(ScoreCode, KeywordAndAlphabetCoverEveryNameCharacter) {
    EXPECT_EQ(sc::kKeyword.size(), 91u);
    // Names are font frames 0..94, i.e. the codes 32..126, and each must be an alphabet character.
    EXPECT_EQ(sc::kFirstCode, 32);
    EXPECT_EQ(sc::kFirstCode + sc::kAlphabet - 1, 126);
}

TEST(ScoreCode, TableFollowsKeywordAndGameNumber) {
    sc::ScrambleTable table{};
    ASSERT_TRUE(sc::Rescramble(table, sc::kKeyword, 545));
    EXPECT_EQ(table[0], (68 + 0 + 545) % 95);   // 'D'
    EXPECT_EQ(table[1], (101 + 1 + 545) % 95);  // 'e'
    EXPECT_EQ(table[63], (static_cast<unsigned char>(sc::kKeyword[63]) + 63 + 545) % 95);

    // A short keyword is reused cyclically.
    ASSERT_TRUE(sc::Rescramble(table, std::string_view("ab"), 3));
    EXPECT_EQ(table[2], (97 + 2 + 3) % 95);
    EXPECT_EQ(table[3], (98 + 3 + 3) % 95);
}

TEST(ScoreCode, RescrambleWithoutKeywordOrGameLeavesTheTable) {
    sc::ScrambleTable table{};
    EXPECT_FALSE(sc::Rescramble(table, std::string_view(""), 545));
    EXPECT_FALSE(sc::Rescramble(table, sc::kKeyword, 0));
    EXPECT_EQ(table, sc::ScrambleTable{});
    // The all-zero table of start-up leaves alphabet characters as they are.
    EXPECT_EQ(sc::Scramble(table, "Hello {World}"), "Hello {World}");
}

TEST(ScoreCode, ScrambleWorkedByHand) {
    sc::ScrambleTable table{};
    ASSERT_TRUE(sc::Rescramble(table, std::string_view("A"), 1));  // entries 66, 67, ...
    // r = 66 gives 'b' (98); then r = (67 + 66) mod 95 = 38 gives 'F' (70).
    EXPECT_EQ(sc::Scramble(table, "  "), "bF");
    EXPECT_EQ(sc::Scramble(table, ""), "");
}

TEST(ScoreCode, LongTextsWrapAroundTheTable) {
    sc::ScrambleTable table{};
    table[0] = 1;  // only entry 0 moves r: once for positions 0..63, twice from 64 on
    std::string out = sc::Scramble(table, std::string(100, ' '));
    EXPECT_EQ(out, std::string(64, '!') + std::string(36, '"'));
}

TEST(ScoreCode, CharactersOutsideTheAlphabetCountAsBlanks) {
    sc::ScrambleTable table{};
    ASSERT_TRUE(sc::Rescramble(table, sc::kKeyword, 545));
    EXPECT_EQ(sc::Scramble(table, std::string_view("a\x01z\x7f~")), sc::Scramble(table, "a z ~"));
    std::u16string wide = u"a\u263Az";
    EXPECT_EQ(sc::Scramble<char16_t>(table, wide),
              sc::Scramble<char16_t>(table, std::u16string_view(u"a z")));
}

TEST(ScoreCode, ScrambleThenEscapeRoundTrips) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> game(1, 9999);
    for (int round = 0; round < 300; ++round) {
        sc::ScrambleTable table{};
        ASSERT_TRUE(sc::Rescramble(table, sc::kKeyword, game(rng)));
        std::string plain = RandomText(rng, round % 140);
        std::string scrambled = sc::Scramble(table, plain);
        ASSERT_EQ(scrambled.size(), plain.size());
        std::string sent = sc::Escape(scrambled);
        for (const auto& m : sc::kMarkers) ASSERT_EQ(sent.find(m.plain), std::string::npos) << sent;
        auto received = sc::Unescape(sent);
        ASSERT_TRUE(received) << sent;
        EXPECT_EQ(*received, scrambled);
        EXPECT_EQ(sc::Unscramble(table, *received), plain);
    }
}

TEST(ScoreCode, EscapeMarkers) {
    EXPECT_EQ(sc::Escape("a b"), "a*!U!*b");
    EXPECT_EQ(sc::Escape("{x}"), "*!J!*x*!K!*");
    EXPECT_EQ(sc::Escape("&\\'`\"/>#^|<%?+$,"),
              "*!A!**!B!**!C!**!D!**!E!**!F!**!G!**!H!**!I!**!M!**!L!**!P!**!Q!**!R!**!S!**!T!*");
    EXPECT_EQ(sc::Escape("*!N!*"), "*!N!*");  // no marker uses N or O; markers' own characters stay
}

TEST(ScoreCode, UnescapeRejectsWhatTheGameNeverSends) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"*!J!*a*!K!*", std::string("{a}")},
        {"*!Z!*", std::string("*!Z!*")},  // not a marker letter: plain text
        {"*!N!*", std::string("*!N!*")},
        {"*!J!", std::string("*!J!")},  // cut short: plain text
        {"a{b", std::nullopt},          // an escaped character sent raw
        {"a b", std::nullopt},
        {"100%", std::nullopt},
        {std::string("a\tb"), std::nullopt},  // not printable
        {std::string("a\x80"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(sc::Unescape(c.text), c.expected) << c.text;
}
