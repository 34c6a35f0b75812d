// A proof's head as both the verifier and the server read it: every bound has one value, and a head one
// side takes the other takes too.
#include <gtest/gtest.h>

#include "exchange/proof.h"

namespace {

// A complete version-1 head. The tests edit its seven lines one at a time, and the first test
// expects these same values back in the Header.
const std::string kHead =
    "cratecrawl-proof 1\ngame 545\nbuild 1.0.0\nplayer 20240101000000001 Pat\ndifficulty 1\nclaim 5 "
    "1\nupdates 600\n";

// kHead with the line that starts with `key` replaced by `line` ("" drops it).
std::string With(const std::string& key, const std::string& line) {
    std::string text = kHead;
    // Searching for "\n" plus the key plus a blank matches the key only at the start of a line
    // after the first line. The +1 steps past that newline.
    size_t at = text.find("\n" + key + " ") + 1;
    // end is one past the line's newline, so the newline is replaced too. A non-empty replacement
    // gets its own newline back.
    size_t end = text.find('\n', at) + 1;
    return text.replace(at, end - at, line.empty() ? "" : line + "\n");
}

}  // namespace

TEST(ProofHead, AWrittenHeadReadsBackWithWhereTheRestBegins) {
    proof::Header h;
    size_t at = 0;
    int lines = 0;
    std::string why;
    const std::string text = kHead + "spawn 3\n0 view 800 600 0.8\n";
    // ReadHeader reports two things besides the Header: in at, the offset just past the head, and
    // in lines, how many lines the head took.
    ASSERT_TRUE(proof::ReadHeader(text, &h, &at, &lines, &why)) << why;
    EXPECT_EQ(h, (proof::Header{545, "1.0.0", "20240101000000001", "Pat", 1, 5, 1, 600}));
    EXPECT_EQ(text.substr(at), "spawn 3\n0 view 800 600 0.8\n");
    // The version line plus the six keyed lines make seven. The state lines after them are not
    // counted.
    EXPECT_EQ(lines, 7);
}

// Each bound appears at its largest accepted value and again one step past it. For example, a
// 13-character name is read but 14 is refused, and claim 2147483647 is read but 2147483648 is not.
TEST(ProofHead, EachBoundHoldsAtItsEdgeAndRefusesPastIt) {
    struct Case {
        std::string text;
        std::string error;  // "" when the head is read; else how the reason begins
    } cases[] = {
        {With("player", "player 20240101000000001 " + std::string(13, 'N')), ""},
        {With("player", "player 20240101000000001 " + std::string(14, 'N')),
         "line 4: \"player 20240101000000001 NNNNNNNNNNNNNN\": the name is at most 13 printable characters"},
        {With("player", "player 20240101000000001 Pat   "), ""},  // trailing blanks are dropped
        {With("player", "player 20240101000000001"), ""},         // a name may be empty
        {With("player", "player 20240101000000001 P\tt"),
         "line 4: \"player 20240101000000001 P\tt\": the name"},
        {With("player", "player 2024010100000001 Pat"),
         "line 4: \"player 2024010100000001 Pat\": the user id"},
        {With("player", "player 2024010100000000x Pat"),
         "line 4: \"player 2024010100000000x Pat\": the user id"},
        {With("build", "build " + std::string(64, 'b')), ""},
        {With("build", "build " + std::string(65, 'b')), "line 3: \"build bbbb"},
        {With("build", "build"), "line 3: \"build\": 1..64 printable characters"},
        {With("difficulty", "difficulty 2"), ""},
        {With("difficulty", "difficulty 3"), "line 5: \"difficulty 3\": 0 Easy, 1 Normal or 2 Hard"},
        {With("claim", "claim 2147483647 0"), ""},
        {With("claim", "claim 2147483648 0"), "line 6: \"claim 2147483648 0\": a score and an award count"},
        {With("claim", "claim -5 1"), "line 6: \"claim -5 1\": a score and an award count"},
        {With("claim", "claim 5"), "line 6: \"claim 5\""},
        {With("updates", "updates 432000"), ""},
        {With("updates", "updates 432001"), "line 7: \"updates 432001\": 1..432000 updates"},
        {With("updates", "updates 0"), "line 7: \"updates 0\": 1..432000 updates"},
        {With("game", "game 0"), "line 2: \"game 0\": a game number"},
        {With("updates", ""), "no \"updates\" line"},
        {With("build", ""), "no \"build\" line"},
        {kHead + "claim 6 1\n", "line 8: a second \"claim\" line"},
        {"hello\n", "not a run proof (it does not begin \"cratecrawl-proof 1\")"},
        {"", "not a run proof"},
        {"cratecrawl-proof one\n", "not a run proof (its version word is \"cratecrawl-proof one\")"},
        {"cratecrawl-proof 2\n" + kHead.substr(19), "proof version 2 is newer than this verifier (1)"},
        {kHead + std::string(proof::kMaxBytes, '#'), "larger than 4 MiB"},
    };
    // Every case, accepted or refused, starts from a fresh Header and fresh outputs.
    for (const Case& c : cases) {
        proof::Header h;
        size_t at = 0;
        int lines = 0;
        std::string why;
        bool read = proof::ReadHeader(c.text, &h, &at, &lines, &why);
        // Only the first 200 characters are shown, so the 4 MiB case does not flood the failure
        // message.
        EXPECT_EQ(read, c.error.empty()) << c.text.substr(0, 200) << "\n" << why;
        if (!c.error.empty()) {
            // rfind with position 0 can only match at the very start, so this checks that the
            // reason begins with the expected text.
            EXPECT_EQ(why.rfind(c.error, 0), 0u) << why << "\nexpected: " << c.error;
        }
    }
}

TEST(ProofHead, TheHeadEndsAtTheFirstLineThatIsNotAHeaderLine) {
    // A header line after a state line is not part of the head: the head lacks it.
    proof::Header h;
    size_t at = 0;
    int lines = 0;
    std::string why;
    // The head loses its updates line, and that line is put after "spawn 3". Reading stops at the
    // spawn line, so the head reports updates missing instead of taking the later line.
    std::string text = With("updates", "") + "spawn 3\nupdates 600\n";
    EXPECT_FALSE(proof::ReadHeader(text, &h, &at, &lines, &why));
    EXPECT_EQ(why, "no \"updates\" line");
}
