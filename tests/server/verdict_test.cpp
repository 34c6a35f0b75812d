// Reading the verifier's verdict out of what it printed.
#include <gtest/gtest.h>

#include "server/proof.h"

// Lines before or after the verdict line do not matter, but text glued onto it without a newline,
// a negative score, a word after the verdict, or empty output must all fail to parse.
TEST(Verdict, TheLastVerdictLineCountsWhateverElseThereIs) {
    struct Case {
        std::string output;
        bool parsed, verified;
        long long score;
        std::string reason;
    };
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
        scores::VerifierLine line;
        // The output is streamed into each failure message to show which case broke.
        EXPECT_EQ(scores::ParseVerifierLine(c.output, line), c.parsed) << c.output;
        // The fields of `line` are compared only after a successful parse, since a failed one
        // promises nothing about them.
        if (!c.parsed) continue;
        EXPECT_EQ(line.verified, c.verified) << c.output;
        EXPECT_EQ(line.score, c.score) << c.output;
        EXPECT_EQ(line.reason, c.reason) << c.output;
    }
}
