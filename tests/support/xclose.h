// Asks a window, by its X id, to close, as a click on its close box does (WM_DELETE_WINDOW).
#pragma once

void CloseWindow(unsigned long window);
