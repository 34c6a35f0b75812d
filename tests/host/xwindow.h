// Talks to the X server behind a GLFW window, as a window manager or the user would.
#pragma once

struct GLFWwindow;

// What a click on the close box sends: WM_DELETE_WINDOW through WM_PROTOCOLS.
void SendCloseRequest(GLFWwindow* window);
