// The runs subsystem's Result: a value, including one that says "nothing" (an empty optional, no such
// run), is told from a failure, which carries its reason.
#include <gtest/gtest.h>

#include <optional>

#include "server/runs/result.h"

using scores::Failure;
using scores::Result;

TEST(Result, NothingFoundIsAValueAndOnlyAFailureFails) {
    Result<std::optional<int>> none = std::nullopt, some = 7, failed = Failure{"the database went away"};
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    ASSERT_TRUE(some);
    EXPECT_EQ(**some, 7);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.Error(), "the database went away");
    Result<bool> no = false;
    ASSERT_TRUE(no);
    EXPECT_FALSE(*no);
    Result<> done = scores::Done{};
    EXPECT_TRUE(done);
    EXPECT_EQ(done.Error(), "");
}
