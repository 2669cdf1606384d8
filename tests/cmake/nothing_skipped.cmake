# The plain stage's rule: a test that checked nothing fails the stage.
#   cmake -DLOG=<CTest's report> -P nothing_skipped.cmake
# In the plain stage everything the tests need is installed and the host has
# every feature, so a test whose cases all skipped (CTest lists it under "The
# following tests did not run" as "<n> - <name> (Skipped)") hides a check (the
# peers' pictures, say). Other stages may skip what their build cannot run (a
# 32-bit target has no 128-bit integer) and do not take this rule.
cmake_minimum_required(VERSION 3.20)
file(STRINGS ${LOG} skipped REGEX "^[ \t]*[0-9]+ - .* \\(Skipped\\)$")
if(skipped)
  list(TRANSFORM skipped STRIP)
  list(JOIN skipped "\n  " skipped)
  message(FATAL_ERROR "these tests checked nothing, though everything they need is installed:\n  ${skipped}")
endif()
