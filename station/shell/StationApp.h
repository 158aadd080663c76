#pragma once
// Program entry of the station: application title, the windows in their
// order, the pieces of the other libraries put into the main window, and the
// message loop.

int RunStation(int argc, char **argv);
