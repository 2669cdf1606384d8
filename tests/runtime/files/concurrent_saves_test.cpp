// Saves on several threads at once, to one file and to their own: each
// holds, the shared file ends as one save's whole bytes, nothing is left
// beside them, and the writers share no state unguarded (the
// ThreadSanitizer build runs this).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/files/write_file.h"
#include "temp_folder.h"

namespace {

class ConcurrentSaves : public TempFolderTest {};

TEST_F(ConcurrentSaves, EverySaveHoldsAndLeavesOneWholeFile) {
  constexpr int kThreads = 3, kSaves = 40;
  const auto bytes = [](int thread, int save) {
    return std::string(200 + save, static_cast<char>('a' + thread)) + "\n";
  };
  std::vector<int> held(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &held, &bytes] {
      const std::string own = "own" + std::to_string(t) + ".dat";
      for (int i = 0; i < kSaves; ++i) {
        for (const std::string& name : {std::string("shared.dat"), own}) {
          FileStream file;
          if (!open_write_file(file, name.c_str())) continue;
          const std::string b = bytes(t, i);
          stream_write(file, b.data(), static_cast<int32_t>(b.size()));
          held[t] += close_write_file(file);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(held[t], 2 * kSaves) << "every save on every thread holds";
    EXPECT_EQ(read("own" + std::to_string(t) + ".dat"), bytes(t, kSaves - 1));
  }
  const std::string shared = read("shared.dat");
  bool whole = false;
  for (int t = 0; t < kThreads; ++t) whole = whole || shared == bytes(t, kSaves - 1);
  EXPECT_TRUE(whole) << "the shared file holds one thread's last save whole";
  EXPECT_EQ(listing(), "own0.dat own1.dat own2.dat shared.dat ") << "nothing is left beside the files";
}

}  // namespace
