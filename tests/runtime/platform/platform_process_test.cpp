#include "runtime/platform/platform_process.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class PlatformProcess : public ::testing::Test {
 protected:
  void SetUp() override { platform_clear_requests(); }
  void TearDown() override { platform_set_dry_run(false); }
};

// A PC records what only the handheld may do and carries none of it out.
TEST_F(PlatformProcess, HandheldOnlyRequestsAreRecordedNotRun) {
#ifdef VESK_HANDHELD
  GTEST_SKIP() << "the handheld carries these out";
#endif
  char folder[] = "/tmp/vesk_shell_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string marker = std::string(folder) + "/ran";
  const std::string killall = "killall -9 gp2xmenu; touch " + marker;
  const std::string sd_write = "touch " + marker + " /mnt/sd/x";
  EXPECT_EQ(platform_shell(killall.c_str()), 0);
  EXPECT_EQ(platform_shell(sd_write.c_str()), 0);
  EXPECT_EQ(platform_exec("/bin/true", "true"), -1);  // still here: never replaced
  struct stat st;
  EXPECT_NE(stat(marker.c_str(), &st), 0) << "a handheld-only command ran";
  EXPECT_EQ(platform_requests(),
            (std::vector<std::string>{"shell: " + killall, "shell: " + sd_write, "exec: /bin/true true"}));
  rmdir(folder);
}

TEST_F(PlatformProcess, OrdinaryCommandsRunAndAnswerTheirStatus) {
  EXPECT_EQ(platform_shell("exit 0"), 0);
  EXPECT_NE(platform_shell("exit 3"), 0);
  platform_set_dry_run(true);
  EXPECT_EQ(platform_shell("exit 3"), 0);  // dry run: recorded only
  EXPECT_EQ(platform_requests().size(), 3u);
}

}  // namespace
