// The program `spinning_scene`: the command line, then the scene.
#include "examples/spinning_scene.h"
#include "app/program_entry.h"

int main(int argc, char** argv) { return runtime_main(argc, argv, spinning_scene); }
