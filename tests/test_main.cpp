// The main of every GoogleTest program. A program whose cases all skipped
// (or that ran none) answers 77, which CTest reports as skipped: it checked
// nothing here, and a pass would say it did. One case that ran and passed
// makes the program a pass; one that failed, a failure.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  if (status == 0 && unit.successful_test_count() == 0) {
    std::printf("no case ran to a verdict: %d skipped\n", unit.skipped_test_count());
    return 77;
  }
  return status;
}
