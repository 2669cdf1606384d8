// The main of a benchmark program against peers: its ratio lines come last.
#include "ratio_lines.h"

int main(int argc, char** argv) { return run_with_ratio_lines(argc, argv); }
