// The cases of every outcome; each program runs one group (CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdlib>

TEST(AllSkip, Skips) { GTEST_SKIP() << "not here"; }
TEST(AllSkip, SkipsToo) { GTEST_SKIP() << "nor here"; }

TEST(SomeSkip, Passes) { EXPECT_EQ(1 + 1, 2); }
TEST(SomeSkip, Skips) { GTEST_SKIP() << "not here"; }

TEST(FailAndSkip, Fails) { ADD_FAILURE() << "meant to fail"; }
TEST(FailAndSkip, Skips) { GTEST_SKIP() << "not here"; }

// As the runtime's end sequence does after a fatal error: status 0, no summary.
TEST(EndsEarly, Exits) { std::exit(0); }
