// Kept apart from the tests: Xlib's macros (None, Bool, ...) clash with everything else.
#include "tests/host/xwindow.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

// Builds the ClientMessage a window manager delivers for a close-box click and sends it straight
// to the window.
void SendCloseRequest(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    Window xwindow = glfwGetX11Window(window);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xwindow;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // Format 32 makes data.l hold longs: l[0] names the protocol asked for, l[1] carries the
    // timestamp.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, xwindow, False, NoEventMask, &event);
    // Xlib buffers requests; the flush sends this one now.
    XFlush(display);
}
