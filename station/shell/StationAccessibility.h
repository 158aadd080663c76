#pragma once
// What the widgets' own classes cannot tell a screen reader: the main
// window, a plain widget that would read as a "filler", is a frame.

// Installs the station's accessibility factory; once per program.
void InstallStationAccessibility();
