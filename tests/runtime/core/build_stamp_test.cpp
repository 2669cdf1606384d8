// A program that gives no build stamp of its own links and gets the
// runtime's default: the date and time its runtime was compiled.
#include "runtime/core/build_stamp.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "runtime/core/platform_query.h"

namespace {

TEST(BuildStamp, TheRuntimeGivesADefaultInTheStampsForm) {
  String stamp("old text");
  build_compile_stamp(stamp);
  EXPECT_TRUE(std::regex_match(stamp.c_str(), std::regex("[A-Z][a-z]{2} [ 123][0-9] [0-9]{4}-[0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << stamp.c_str();
  EXPECT_STREQ(get_platform_info(String("Compiled")).c_str(), stamp.c_str());
}

}  // namespace
