/*
 * Hands the command line to UpdaterProgram::run, whose result becomes the exit code.
 */
#include "updater/updaterprogram.h"

int main(int argc, char *argv[])
{
    return UpdaterProgram::run(argc, argv);
}
