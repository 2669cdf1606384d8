// EXPECT_FATAL_ERROR(statement, code): `statement` must end the program
// through the one end sequence with error `code` recorded.
//
// The statement runs in a death-test child with the platform in dry-run mode
// (no shell command, no menu program). The child's shutdown handler prints the
// recorded error number on standard error, and the end sequence then exits
// with status 0, as it does on a PC when no menu program starts.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "runtime/core/end_program.h"
#include "runtime/core/error_record.h"
#include "runtime/platform/platform_process.h"

inline void print_recorded_error() {
  std::fprintf(stderr, "error %d\n", static_cast<int>(error_record.error_code));
}

#define EXPECT_FATAL_ERROR(statement, code)                                        \
  EXPECT_EXIT(                                                                     \
      {                                                                            \
        platform_set_dry_run(true);                                                \
        shutdown_handler = print_recorded_error;                                   \
        statement;                                                                 \
      },                                                                           \
      ::testing::ExitedWithCode(0), "error " #code "\n")
