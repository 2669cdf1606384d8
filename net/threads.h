// Threads and mutexes: the thin layer over POSIX threads that the runtime uses
// instead of the thread library itself.
//
// Every call answers a POSIX error number: 0 for success, the library's own
// number when it fails, 22 (EINVAL) for a null handle or handle address and
// 12 (ENOMEM) when storage runs out. Mutexes are always error-checking: a
// second lock by the holder answers EDEADLK instead of hanging. The layer keeps
// no state and takes no lock of its own.
#pragma once

#include <pthread.h>

#include <cstdint>

// One heap-allocated error-checking mutex, or null while none exists. Callers
// keep the handle in their own record and pass its address.
using MutexHandle = pthread_mutex_t*;

// The platform's thread id as an integer; -1 stands for "no thread".
using ThreadHandle = intptr_t;

// Starts `routine(argument)` on a new thread: joinable when want_handle is
// non-zero (the answer is its handle), detached otherwise (the answer is 0).
// Answers -1 when the thread cannot be made.
ThreadHandle start_thread(int (*routine)(void*), void* argument, int want_handle);
// Threads started by start_thread whose routine has not returned yet: what a
// test reads to see that a stop left no thread behind, whatever threads the
// platform or a checker keeps of its own.
int32_t live_thread_count();
int yield_thread();
// Waits for a joinable thread; its routine's result goes to *result when given.
int join_thread(ThreadHandle thread, int* result);
int sleep_thread_ms(int ms);
// The short waits of the session and the network thread between polls.
int sleep_thread_us(int64_t us);

int create_mutex(MutexHandle* handle);
int lock_mutex(MutexHandle* handle);
int unlock_mutex(MutexHandle* handle);
// Destroys and frees the mutex and nulls the handle, whatever the destroy answers.
int destroy_mutex(MutexHandle* handle);
