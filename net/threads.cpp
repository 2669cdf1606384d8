// Threads and mutexes over POSIX threads (see threads.h).
#include "net/threads.h"

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>

namespace {

// Threads started here whose routine has not returned; counted before the
// thread exists and uncounted as its routine returns, so after a join it is
// exact.
std::atomic<int32_t> live_threads{0};

// The thread library wants a routine that returns a pointer; ours return int.
struct ThreadStart {
  int (*routine)(void*);
  void* argument;
};

// Takes over the heap block from start_thread: it is copied to this stack and freed before the
// routine runs, so a routine that runs for long keeps no block alive.
void* run_thread(void* raw) {
  ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  const int result = start.routine(start.argument);
  live_threads.fetch_sub(1);
  return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

}  // namespace

// Answers -1 on failure. Without want_handle the thread is detached and success answers 0, which
// is no handle to join.
ThreadHandle start_thread(int (*routine)(void*), void* argument, int want_handle) {
  auto* start = new (std::nothrow) ThreadStart{routine, argument};
  if (!start) return -1;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete start;
    return -1;
  }
  pthread_attr_setdetachstate(&attributes, want_handle ? PTHREAD_CREATE_JOINABLE : PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  // Counting after the create would let a short routine subtract first and show a count one too
  // low.
  live_threads.fetch_add(1);
  // Once this succeeds, the new thread owns `start` and may already have freed it; only the
  // failure path below may delete it.
  int failed = pthread_create(&thread, &attributes, run_thread, start);
  pthread_attr_destroy(&attributes);
  if (failed) {
    live_threads.fetch_sub(1);
    delete start;
    return -1;
  }
  return want_handle ? static_cast<ThreadHandle>(thread) : 0;
}

int32_t live_thread_count() { return live_threads.load(); }

int yield_thread() { return sched_yield(); }

// *result is written only when the join succeeds, and may be null for a caller that needs no
// result.
int join_thread(ThreadHandle thread, int* result) {
  void* value = nullptr;
  int answer = pthread_join(static_cast<pthread_t>(thread), &value);
  if (answer == 0 && result) *result = static_cast<int>(reinterpret_cast<intptr_t>(value));
  return answer;
}

// Widened before multiplying: from 2,147,484 ms on, the product no longer fits in 32 bits.
int sleep_thread_ms(int ms) { return sleep_thread_us(int64_t{ms} * 1000); }

int sleep_thread_us(int64_t us) {
  // 1,500,000 us becomes 1 s and 500,000,000 ns, keeping the nanoseconds below one second as
  // nanosleep demands.
  timespec delay{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000L};
  return nanosleep(&delay, nullptr);
}

int create_mutex(MutexHandle* handle) {
  if (!handle) return EINVAL;
  auto* mutex = static_cast<pthread_mutex_t*>(std::malloc(sizeof(pthread_mutex_t)));
  if (!mutex) return ENOMEM;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // With this type a second lock by the owner answers EDEADLK instead of hanging, and an unlock by
  // another thread answers EPERM.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
  int answer = pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  if (answer != 0) {
    std::free(mutex);
    return answer;
  }
  *handle = mutex;
  return 0;
}

int lock_mutex(MutexHandle* handle) {
  if (!handle || !*handle) return EINVAL;
  return pthread_mutex_lock(*handle);
}

int unlock_mutex(MutexHandle* handle) {
  if (!handle || !*handle) return EINVAL;
  return pthread_mutex_unlock(*handle);
}

// Nulls the caller's variable, so later calls through it answer EINVAL; other copies of the handle
// are not cleared.
int destroy_mutex(MutexHandle* handle) {
  if (!handle || !*handle) return EINVAL;
  int answer = pthread_mutex_destroy(*handle);
  std::free(*handle);
  *handle = nullptr;
  return answer;
}
