#pragma once

// The update program's start, shared by `Updater` and the tests' copy of it: the window over the
// program's own folder with the command line's package address and the version the terminal
// announced: `Updater <package address> <version>`.
namespace UpdaterProgram {

// Runs the program; returns its exit code.
int run(int argc, char *argv[]);

} // namespace UpdaterProgram
