// Top-level windows of the X server in DISPLAY as a test sees them, read with Xlib: found by title, their
// client area in the screen's coordinates, and moved and resized as a player's drag would.
#pragma once

#include <string>

struct XWindowArea {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The first viewable top-level window titled `title`; false when there is none.
bool FindXWindow(const std::string& title, XWindowArea* area);
// Moves and resizes the window and waits until the server has done it.
void MoveResizeXWindow(unsigned long id, int x, int y, int width, int height);
