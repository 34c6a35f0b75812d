// Kept in a file of its own: Xlib's macros (None, Bool, ...) clash with everything else. The tests run
// without a window manager, so a top-level window is a child of the root window itself.
#include "tests/host/xwindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A window may go between listing it and reading it, as a program ends or re-creates its window: that
// error is an answer (no such window), where Xlib's own handler would end the test program.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

Display* Open() {
    XSetErrorHandler(IgnoreError);
    return XOpenDisplay(nullptr);
}

}  // namespace

bool FindXWindow(const std::string& title, XWindowArea* area) {
    Display* display = Open();
    if (!display) return false;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    bool found = false;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned int i = count; i-- > 0 && !found;) {  // the topmost first
            XWindowAttributes attributes;
            char* name = nullptr;
            if (!XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable || !XFetchName(display, children[i], &name)) {
                continue;
            }
            found = title == name;
            XFree(name);
            if (!found) continue;
            Window child = 0;
            found = XTranslateCoordinates(display, children[i], root, 0, 0, &area->x, &area->y, &child);
            area->id = children[i];
            area->width = attributes.width;
            area->height = attributes.height;
        }
        if (children) XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

void MoveResizeXWindow(unsigned long id, int x, int y, int width, int height) {
    Display* display = Open();
    if (!display) return;
    XMoveResizeWindow(display, id, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
    XCloseDisplay(display);
}
