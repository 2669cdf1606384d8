// A shared module for the DECLARE test.
extern "C" int declare_test_answer() { return 42; }
