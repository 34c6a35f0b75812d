// Reading the verifier's verdict out of what it printed, as the server does.
#include <gtest/gtest.h>

#include "exchange/proof.h"

// Output may carry other lines around the verdict line, and the last verdict line decides the
// result.
TEST(Verdict, TheLastVerdictLineCountsWhateverElseThereIs) {
    struct Case {
        std::string output;
        bool parsed, verified;
        long long score;
        std::string reason;
    };
    // The verdict line must end at a newline and carry nothing after "verified". A negative score
    // is refused.
    const Case cases[] = {
        {"- score 6 awards 2 updates 399 verified\n", true, true, 6, ""},
        {"- score 0 awards 0 updates 0 rejected not a run proof\n", true, false, 0, "not a run proof"},
        {"Max Spawn =1000\n- score 6 awards 2 updates 399 verified\n", true, true, 6, ""},
        {"- score 6 awards 2 updates 399 verified\nMax Spawn =1000\n", true, true, 6, ""},
        {"- score 6 awards 2 updates 399 verifiedMax Spawn =1000", false, false, 0, ""},
        {"- score -6 awards 2 updates 399 verified\n", false, false, 0, ""},
        {"- score 6 awards 2 updates 399 verified extra\n", false, false, 0, ""},
        {"", false, false, 0, ""},
    };
    for (const Case& c : cases) {
        proof::Verdict line;
        EXPECT_EQ(proof::ReadVerdictLine(c.output, &line), c.parsed) << c.output;
        // For unparsed output the Verdict's contents are not checked.
        if (!c.parsed) continue;
        EXPECT_EQ(line.verified, c.verified) << c.output;
        EXPECT_EQ(line.score, c.score) << c.output;
        EXPECT_EQ(line.reason, c.reason) << c.output;
    }
}

// Round trip: a verdict is written by VerdictLine with the "-" prefix, then read back by
// ReadVerdictLine with a newline added.
TEST(Verdict, EveryLineTheVerifierWritesReadsBackAsItsVerdict) {
    // Fields are verified, score, awards, updates and reason, matching "score 6 awards 2 updates
    // 399". The last case takes the largest values the head allows. It also uses a reason
    // containing quotes, colons and digits, which must survive the round trip.
    const proof::Verdict verdicts[] = {
        {true, 6, 2, 399, ""},
        {false, 0, 0, 0, "not a run proof (it does not begin \"cratecrawl-proof 1\")"},
        {false, 12, 3, 4000, "the run scores 12, the proof claims 13"},
        {false, 2147483647, 2147483647, 432000, "line 4: \"player 1 Pat\": the user id is 17 digits"},
    };
    for (const proof::Verdict& v : verdicts) {
        proof::Verdict read;
        std::string line = proof::VerdictLine("-", v);
        ASSERT_TRUE(proof::ReadVerdictLine(line + "\n", &read)) << line;
        EXPECT_EQ(read, v) << line;
    }
}
