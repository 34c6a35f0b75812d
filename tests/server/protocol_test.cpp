// Decoding what the game sends and formatting what it reads back, without a network.
#include <gtest/gtest.h>

#include <algorithm>

#include "exchange/scorecode.h"
#include "server/protocol.h"
#include "tests/server/harness.h"

using namespace scores;
using scorestest::MakeSubmission;

namespace sc = scorecode;

namespace {

// Decodes a request target the way the HTTP layer does.
bool DecodeTarget(const std::string& target, Submission& out, std::string& reason) {
    // Without a '?', `q` is npos and `q + 1` wraps to 0, so the whole target is parsed as the
    // query. `DecodeSubmission` runs only if the query parsed, and either call may set `reason`.
    auto q = target.find('?');
    ScoreQuery query;
    return ParseScoreQuery(target.substr(q + 1), query, reason) &&
           DecodeSubmission(query, sc::kKeyword, out, reason);
}

// A request whose payload is `plain`, scrambled and escaped by the game's code for game `game`.
ScoreQuery QueryFor(const std::string& plain, int game = scorestest::kGame, std::string gameParam = "0545") {
    // The table is zeroed and then keyed by the keyword and the game number. The payload is
    // scrambled first and escaped afterwards. `gameParam` is separate from `game`, so a case can
    // put one number in the Game parameter while scrambling for another.
    sc::ScrambleTable table{};
    sc::Rescramble(table, sc::kKeyword, game);
    return ScoreQuery{std::move(gameParam), sc::Escape(sc::Scramble(table, plain))};
}

}  // namespace

// The name is padded to 13 characters, so "Bob" is sent as "Bob" followed by ten spaces. The
// second difficulty's empty run still writes "0{0".
TEST(Protocol, PayloadHasTheGamesLayout) {
    Submission s = MakeSubmission(0, "Bob");
    s.best = {BestRun{1200, 7}, BestRun{0, 0}, BestRun{35, 1}};
    // user id, name, game, version, special, six score fields, trailer: each field ended by "{".
    EXPECT_EQ(PlainPayload(s), "20240305090000000{Bob          {0545{0001{0000{1200{7{0{0{35{1{OKRA{");
    // A nonzero special value drops all six score fields, leaving only "0007{OKRA{".
    s.special = 7;
    EXPECT_EQ(PlainPayload(s), "20240305090000000{Bob          {0545{0001{0007{OKRA{");
    // The path comes first, then Game, then Score.
    EXPECT_TRUE(scorestest::Target(s).starts_with("/Scores.php?Game=0545&Score="));
}

// Every difficulty is paired with every name, including names holding the '{' separator, a '|' and
// only spaces.
TEST(Protocol, RoundTripsEveryDifficultyAndAwkwardNames) {
    const std::string names[] = {"{Bob}", "a|b {c", "             ", "~!@#$%^&*()_+", "*!J!*x*!U!*y"};
    for (int t = 0; t < kGameTypes; ++t) {
        for (const auto& name : names) {
            Submission s = MakeSubmission(12345 + t, name);
            // For t = 0 the score is 99,999,999, the largest 8-digit value (100000000 is rejected
            // below). For t = 2 it is 99,999,997 with 42 awards.
            s.best[t] = BestRun{99'999'999 - t, 40 + t};
            Submission decoded;
            std::string reason;
            std::string target = scorestest::Target(s);
            // `ASSERT` ends the test at the first failed decode and prints the name, the reason
            // and the target.
            ASSERT_TRUE(DecodeTarget(target, decoded, reason)) << name << ": " << reason << " " << target;
            // The whole decoded record must equal the one that was sent, not just its name.
            EXPECT_EQ(decoded, s) << name;
        }
    }
}

// Each printable ASCII character 32 to 126 fills all 13 name characters, with the character's code
// also used as the user id.
TEST(Protocol, RoundTripsEveryNameCharacter) {
    for (int c = 32; c <= 126; ++c) {
        Submission s = MakeSubmission(c, std::string(13, static_cast<char>(c)));
        // Score c with one award is set on the second difficulty.
        s.best[1] = BestRun{c, 1};
        Submission decoded;
        std::string reason;
        ASSERT_TRUE(DecodeTarget(scorestest::Target(s), decoded, reason)) << c << ": " << reason;
        EXPECT_EQ(decoded.name, s.name);
    }
}

// Parameters may come in either order. Everything after the first '=' belongs to the value. With
// an empty query, Game is reported missing first. A part without '=' and an empty part between two
// '&' are both malformed. On success `reason` stays empty.
TEST(Protocol, QueryParameters) {
    struct Case {
        std::string query;
        bool ok;
        std::string reason;
    };
    const Case cases[] = {
        {"Game=0545&Score=abc", true, ""},
        {"Score=abc&Game=0545", true, ""},
        {"Score=a=b&Game=0545", true, ""},  // "=" is not escaped and may occur in a payload
        {"", false, "missing parameter Game"},
        {"Game=0545", false, "missing parameter Score"},
        {"Score=abc", false, "missing parameter Game"},
        {"Game=0545&Score=abc&x=1", false, "unexpected parameter"},
        {"Game=0545&Game=0545&Score=abc", false, "repeated parameter Game"},
        {"Game=0545&Score=abc&Score=abc", false, "repeated parameter Score"},
        {"Game=0545&Score", false, "malformed query parameter"},
        {"Game=0545&&Score=abc", false, "malformed query parameter"},
    };
    for (const auto& c : cases) {
        ScoreQuery q;
        std::string reason;
        EXPECT_EQ(ParseScoreQuery(c.query, q, reason), c.ok) << c.query;
        EXPECT_EQ(reason, c.reason) << c.query;
    }
}

// `head` holds valid fields before the scores, and each case changes one thing. The id reads as
// date, time and three more digits: month 13 ("20241305…") and hour 25 ("…0525…") give
// "implausible user id". Most faults share the generic reason `bad`.
TEST(Protocol, RejectsMalformedPayloads) {
    const std::string id = "20240305090703123", name = "Bob          ";
    const std::string head = id + "{" + name + "{0545{0001{0000{";
    const std::string bad = "Score does not decode to a valid record";
    struct Case {
        ScoreQuery query;
        std::string reason;
    };
    // The first case is valid, and its empty reason means success is expected.
    const Case cases[] = {
        {QueryFor(head + "10{1{0{0{0{0{OKRA{"), ""},
        {QueryFor(head + "10{1{0{0{0{0{OKRA{", 545, "545"), "Game must be 4 digits"},
        {QueryFor(head + "10{1{0{0{0{0{OKRA{", 545, "05a5"), "Game must be 4 digits"},
        {QueryFor(head + "10{1{0{0{0{0{OKRA{", 545, "0000"), "Game must be at least 1"},
        {QueryFor(head + "10{1{0{0{0{0{OKRA{", 546, "0546"), "game number does not match Game"},
        {QueryFor(head + "10{1{0{0{0{0{OKRA{", 546, "0545"), bad},  // scrambled for another game
        {ScoreQuery{"0545", std::string(1025, 'a')}, "Score too long"},
        {ScoreQuery{"0545", "abc def"}, "broken escape in Score"},
        {ScoreQuery{"0545", ""}, bad},
        {QueryFor("2024030509070312{" + name + "{0545{0001{0000{10{1{0{0{0{0{OKRA{"), bad},  // 16-digit id
        {QueryFor("2024030509070312x{" + name + "{0545{0001{0000{10{1{0{0{0{0{OKRA{"), bad},
        {QueryFor("20241305090703123{" + name + "{0545{0001{0000{10{1{0{0{0{0{OKRA{"), "implausible user id"},
        {QueryFor("20240305250703123{" + name + "{0545{0001{0000{10{1{0{0{0{0{OKRA{"), "implausible user id"},
        {QueryFor(id + "{Bob{0545{0001{0000{10{1{0{0{0{0{OKRA{"), bad},  // short name
        {QueryFor(id + "{" + name + "{0545{0000{0000{10{1{0{0{0{0{OKRA{"), "version must be at least 1"},
        {QueryFor(id + "{" + name + "{0545{0001{00x0{10{1{0{0{0{0{OKRA{"), bad},
        {QueryFor(head + "010{1{0{0{0{0{OKRA{"), bad},  // leading zero
        {QueryFor(head + "-10{1{0{0{0{0{OKRA{"), bad},
        {QueryFor(head + "100000000{1{0{0{0{0{OKRA{"), bad},  // beyond 8 digits
        {QueryFor(head + "10{1{0{0{0{OKRA{"), bad},           // a field missing
        {QueryFor(head + "10{1{0{0{0{0{7{OKRA{"), bad},       // a field too many
        {QueryFor(head + "10{1{0{0{0{0{OKRA"), bad},
        {QueryFor(head + "10{1{0{0{0{0{OKRA{x"), bad},
        {QueryFor(head + "10{1{0{5{0{0{OKRA{"), "awards without a score"},
        {QueryFor(id + "{" + name + "{0545{0001{0007{10{1{0{0{0{0{OKRA{"), bad},  // special carries no scores
    };
    for (const auto& c : cases) {
        Submission s;
        std::string reason;
        // Decoding must succeed exactly when the case expects no reason.
        EXPECT_EQ(DecodeSubmission(c.query, sc::kKeyword, s, reason), c.reason.empty()) << c.query.score;
        EXPECT_EQ(reason, c.reason) << c.query.score;
    }
}

// `Boards` is indexed by difficulty, and the second difficulty is left empty. The times 1709630823
// and 0 show up as 2024-03-05 and 1970-01-01 in the reply.
TEST(Protocol, ReplyIsReadByTheGamesLayout) {
    Boards boards;
    boards[0] = {BoardEntry{"1", "Ann          ", 900, 3, 1709630823}, BoardEntry{"2", "{Bob}", 700, 2, 0}};
    boards[2] = {BoardEntry{"3", "a|b c", 5, 1, 0}};
    // When read back, the padding of "Ann          " is trimmed to "Ann". The '{' in "{Bob}" is
    // sent as '(', so it cannot end the field.
    std::string reply = FormatReply(boards);
    auto tables = scorestest::ReadReply(reply);
    ASSERT_TRUE(tables.ok);
    EXPECT_EQ(tables.name[0][0], "Ann");
    EXPECT_EQ(tables.score[0][0], 900);
    EXPECT_EQ(tables.name[0][1], "(Bob}");  // the separator never appears inside a name
    EXPECT_EQ(tables.score[0][1], 700);
    EXPECT_EQ(tables.name[2][0], "a|b c");
    EXPECT_EQ(tables.score[2][0], 5);
    // An empty difficulty still fills all `kPlaces` places with blank names and zero scores.
    for (int j = 0; j < kPlaces; ++j) {
        EXPECT_EQ(tables.name[1][j], "");
        EXPECT_EQ(tables.score[1][j], 0);
    }
    // Fields the game skips carry the rank and the date; each difficulty ends with its number and label.
    EXPECT_TRUE(reply.starts_with("OnlineScores{1{Ann{900{2024-03-05{2{(Bob}{700{1970-01-01{3{{0{{"))
        << reply;
    EXPECT_NE(reply.find("{1{Easy{1{"), std::string::npos);
    EXPECT_TRUE(reply.ends_with("{3{Hard{"));
    // The count is fixed: one '{' after "OnlineScores" plus `kFieldsPerGameType` for each of the
    // three difficulties. It does not depend on how many entries exist, because empty places are
    // written too.
    EXPECT_EQ(std::count(reply.begin(), reply.end(), '{'), 1 + 3 * kFieldsPerGameType);
}
