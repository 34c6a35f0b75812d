// A player's gamecontrollerdb.txt of 4 MiB (102,300 lines, each a pad GLFW does not know): how long the
// host takes to read it into its table by GUID and hand GLFW the one line of a connected pad, against
// GLFW taking lines itself (an eighth of the file: its time grows with the square of the lines, as it
// searches its list once for every line). Needs GLFW initialised.
#pragma once

void PrintMappingFigures();
