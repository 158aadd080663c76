/*
 * Passes the command line to RunStation() and returns its result as exit code.
 */
#include "StationApp.h"

int main(int argc, char **argv)
{
    return RunStation(argc, argv);
}
