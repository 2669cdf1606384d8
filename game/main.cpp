// The program `vesk`: the command line, then the game.
#include "game/program_entry.h"
#include "app/program_entry.h"

int main(int argc, char** argv) { return runtime_main(argc, argv, app_entry); }
