// The program's entry: the command line, then the application entry.
#pragma once

// Appends every argument (the program name first), each followed by one
// blank, to command_line, then calls the application entry with its text.
// The application entry writes the project settings, calls runtime_startup,
// clears the error record, runs the program and calls end_program.
int runtime_main(int argc, char** argv, void (*application_entry)(const char* command_line));
