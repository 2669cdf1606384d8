/*
 * Runs the thread and mutex wrappers against real threads and checks the exact codes they answer.
 * Routines passed to start_thread report back through their return value, collected by
 * join_thread, or through atomics at namespace scope. Mutex calls take the handle's address, so
 * creation can fill it in and destruction can clear it.
 */
#include "net/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

int answer_plus_one(void* argument) { return *static_cast<int*>(argument) + 1; }

// A detached thread cannot be joined, so its flag has static storage and stays valid even if the
// test gives up first.
std::atomic<int> detached_ran{0};
int mark_ran(void*) {
  detached_ran = 1;
  return 0;
}

TEST(Threads, JoinableThreadPassesItsResultBack) {
  int argument = 41;
  ThreadHandle thread = start_thread(answer_plus_one, &argument, 1);
  ASSERT_NE(thread, -1);
  int result = 0;
  EXPECT_EQ(join_thread(thread, &result), 0);
  EXPECT_EQ(result, 42);
}

std::atomic<bool> release{false};
int wait_for_release(void*) {
  while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

TEST(Threads, ALiveThreadIsCountedUntilItsRoutineReturns) {
  const int32_t before = live_thread_count();
  ThreadHandle thread = start_thread(wait_for_release, nullptr, 1);
  ASSERT_NE(thread, -1);
  // EXPECT rather than ASSERT: a wrong count must not leave the test before release is set, or the
  // routine would loop on.
  EXPECT_EQ(live_thread_count(), before + 1);
  release = true;
  ASSERT_EQ(join_thread(thread, nullptr), 0);
  // Read straight after the join, so the count must already have dropped when join_thread returns.
  EXPECT_EQ(live_thread_count(), before);
}

TEST(Threads, DetachedThreadAnswersZeroAndRuns) {
  EXPECT_EQ(start_thread(mark_ran, nullptr, 0), 0);
  // However late the new thread runs: only a failing run waits out the bound.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!detached_ran && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(detached_ran, 1);
}

TEST(Threads, SleepSplitsSecondsAndMilliseconds) {
  auto start = std::chrono::steady_clock::now();
  // 1030 ms is one whole second plus 30 ms, so losing either part ends the sleep too early.
  EXPECT_EQ(sleep_thread_ms(1030), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1030));
  EXPECT_EQ(yield_thread(), 0);
}

TEST(Mutexes, SecondLockByTheHolderAnswersDeadlockInsteadOfHanging) {
  MutexHandle mutex = nullptr;
  ASSERT_EQ(create_mutex(&mutex), 0);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(lock_mutex(&mutex), 0);
  EXPECT_EQ(lock_mutex(&mutex), EDEADLK);
  // The refused second lock added no hold: one unlock frees the mutex, and the next answers EPERM.
  EXPECT_EQ(unlock_mutex(&mutex), 0);
#if !defined(__SANITIZE_THREAD__)  // the thread checker reports the bad unlock itself
  EXPECT_EQ(unlock_mutex(&mutex), EPERM);
#endif
  EXPECT_EQ(destroy_mutex(&mutex), 0);
}

TEST(Mutexes, NullHandlesAnswerEinvalAndDestroyTwiceAnswersZeroThenEinval) {
  MutexHandle never = nullptr;
  EXPECT_EQ(create_mutex(nullptr), EINVAL);
  EXPECT_EQ(lock_mutex(&never), EINVAL);
  EXPECT_EQ(unlock_mutex(&never), EINVAL);
  EXPECT_EQ(destroy_mutex(&never), EINVAL);
  EXPECT_EQ(lock_mutex(nullptr), EINVAL);
  EXPECT_EQ(unlock_mutex(nullptr), EINVAL);
  EXPECT_EQ(destroy_mutex(nullptr), EINVAL);

  MutexHandle mutex = nullptr;
  ASSERT_EQ(create_mutex(&mutex), 0);
  EXPECT_EQ(destroy_mutex(&mutex), 0);
  // The cleared handle is what makes the second destroy answer EINVAL, like a handle never
  // created.
  EXPECT_EQ(mutex, nullptr);
  EXPECT_EQ(destroy_mutex(&mutex), EINVAL);
}

}  // namespace
