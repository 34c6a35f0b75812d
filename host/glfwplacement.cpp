// What the GLFW host tells about where windows can go: the monitors' work areas and the frame the
// window manager put around the window. Both are read when asked, as monitors come and go.
#include <GLFW/glfw3.h>

#include "host/glfwgame.h"

std::vector<NxRect> NxGlfwGame::MonitorWorkAreas() {
    std::vector<NxRect> areas;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);  // the primary monitor first
    for (int i = 0; i < count; ++i) {
        NxRect area;
        glfwGetMonitorWorkarea(monitors[i], &area.x, &area.y, &area.width, &area.height);
        if (area.width > 0 && area.height > 0) areas.push_back(area);
    }
    return areas;
}

NxFrameExtents NxGlfwGame::WindowFrame() {
    NxFrameExtents frame;
    if (window) glfwGetWindowFrameSize(window, &frame.left, &frame.top, &frame.right, &frame.bottom);
    return frame;
}
