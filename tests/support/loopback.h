// A TCP listener of the test's own on 127.0.0.1, on a free port the system picks.
#pragma once

// Returns the listening socket and stores its port; -1 if none could be made.
int ListenOnLoopback(int& port, int backlog = 16);
