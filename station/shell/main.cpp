#include "ProcessEnd.h"
#include "StationApp.h"

int main(int argc, char **argv)
{
    // RunStation has closed the window, finished the recordings and removed
    // the temporary folder when it returns.
    EndSoundProcess(RunStation(argc, argv));
}
