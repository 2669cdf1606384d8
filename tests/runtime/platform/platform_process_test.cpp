#include "runtime/platform/platform_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

// Start-up's "clear" would wipe the terminal a PC build was started from,
// and "sync" (the end sequence's, and every save's) writes back every file
// system of the machine: recorded, not run. A stand-in of each first in the
// search path leaves a marker when it runs, as it does for a command that
// only starts with it.
TEST_F(PlatformProcess, ClearAndSyncAreRecordedNotRun) {
#ifdef VESK_HANDHELD
  GTEST_SKIP() << "the handheld clears its console and writes back its card";
#endif
  char folder[] = "/tmp/vesk_stand_in_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (std::string(folder) + ":" + old_path).c_str(), 1);
  for (const std::string command : {"clear", "sync"}) {
    SCOPED_TRACE(command);
    platform_clear_requests();
    const std::string marker = std::string(folder) + "/ran";
    const std::string stand_in = std::string(folder) + "/" + command;
    FILE* f = std::fopen(stand_in.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "#!/bin/sh\ntouch %s\n", marker.c_str());
    std::fclose(f);
    ASSERT_EQ(chmod(stand_in.c_str(), 0755), 0);

    EXPECT_EQ(platform_shell(command.c_str()), 0);
    struct stat st;
    EXPECT_NE(stat(marker.c_str(), &st), 0) << command << " ran on a PC";
    EXPECT_EQ(platform_requests(), std::vector<std::string>{"shell: " + command});
    EXPECT_EQ(platform_shell((command + "; true").c_str()), 0);  // not the request itself: runs
    EXPECT_EQ(stat(marker.c_str(), &st), 0) << "the stand-in did not run";
    unlink(marker.c_str());
    unlink(stand_in.c_str());
  }
  setenv("PATH", old_path.c_str(), 1);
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
