// Calls by name: the function table and shared modules bound with DECLARE.
#include "runtime/core/call_by_name.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

std::string printed(void (*body)()) {
  testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

int calls = 0;
void first() { calls += 1; }
void second() { calls += 10; }

TEST(CallByName, TheProgramsTableIsEmpty) {
  EXPECT_EQ(printed([] { EXPECT_EQ(CALLBYNAME("title_screen"), 0.0f); }),
            "CALLBYNAME \"title_screen\" *** failed ***\n");
  EXPECT_EQ(find_callable_by_name(""), nullptr);
}

// A name the program passes is shown as every line shows a text: its control
// bytes escaped, so the line stays one line and sends the terminal nothing.
TEST(CallByName, AFailureLineShowsTheNameEscaped) {
  EXPECT_EQ(printed([] { CALLBYNAME("a\r\n\x1b[2Jb"); }), "CALLBYNAME \"a\\x0D\\x0A\\x1B[2Jb\" *** failed ***\n");
  EXPECT_EQ(printed([] {
              void* bound = nullptr;
              DECLARE("x\n\x1b.SO", "play", bound);
            }),
            "DECLARE module not found: x\\x0A\\x1B.so\n");
}

TEST(CallByName, TheFirstEntryOfTheNameIsCalled) {
  const CallByNameEntry table[] = {
      {first, "run"}, {second, "run"}, {nullptr, "listed"}, {second, "Run2"}, {nullptr, nullptr}};
  EXPECT_EQ(find_callable_in(table, "run"), first);
  EXPECT_EQ(find_callable_in(table, "Run2"), second);
  EXPECT_EQ(find_callable_in(table, "listed"), nullptr);
  EXPECT_EQ(find_callable_in(table, "ru"), nullptr);
  EXPECT_EQ(find_callable_in(table, "RUN"), nullptr);
  find_callable_in(table, "run")();
  EXPECT_EQ(calls, 1);
}

TEST(Declare, UnregisteredModulesAreNotFound) {
  const String module("Sound.SO");
  const String symbol("play");
  void* out = &calls;
  EXPECT_EQ(printed([] {
              void* bound = &calls;
              DECLARE("Sound.SO", "play", bound);
              EXPECT_EQ(bound, nullptr);
            }),
            "DECLARE module not found: sound.so\n");
  DECLARE(module, symbol, out);
  EXPECT_EQ(out, nullptr);
  EXPECT_STREQ(module.data, "Sound.SO");  // the caller's names are not changed
}

TEST(Declare, SymbolsOfARegisteredModule) {
  void* handle = dlopen(DECLARE_TEST_MODULE, RTLD_NOW);
  ASSERT_NE(handle, nullptr) << dlerror();
  module_registry.handles.append(nullptr);
  module_registry.names.append(String("absent.so"));
  module_registry.handles.append(handle);
  module_registry.names.append(String("answers.so"));

  void* out = nullptr;
  DECLARE("Answers.SO", "declare_test_answer", out);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)()>(out)(), 42);
  EXPECT_EQ(printed([] {
              void* bound = &calls;
              DECLARE("answers.so", "no_such_symbol", bound);  // no message of its own
              EXPECT_EQ(bound, nullptr);
            }),
            "");
  // Only the whole name matches; a registered module without a handle is not found.
  EXPECT_EQ(printed([] {
              void* bound = nullptr;
              DECLARE("answers.s", "declare_test_answer", bound);
              DECLARE("answers.so.1", "declare_test_answer", bound);
              DECLARE("ABSENT.so", "declare_test_answer", bound);
              EXPECT_EQ(bound, nullptr);
            }),
            "DECLARE module not found: answers.s\nDECLARE module not found: answers.so.1\n"
            "DECLARE module not found: absent.so\n");

  unload_declared_libraries();
  EXPECT_EQ(module_registry.handles.count, 0);
  EXPECT_EQ(module_registry.names.count, 0);
  EXPECT_EQ(module_registry.names.data, nullptr);
}

}  // namespace
