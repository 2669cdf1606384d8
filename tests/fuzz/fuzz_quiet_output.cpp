// Every fuzz target is linked with this: the runtime's one-line messages go
// to standard output, and a target rejects most of its inputs, so standard
// output goes to /dev/null before the first input. The fuzzer reports on
// standard error. Run a reproducer through the unit tests to see its line.
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}
