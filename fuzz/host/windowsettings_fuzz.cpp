// Any bytes as the kept window's file: refused, or read into values within their bounds that write back
// to a text reading the same; the window read is then fitted wholly onto a set of monitors.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/windowsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NxWindowSettings settings;
    if (!ParseWindowSettings(std::string_view(reinterpret_cast<const char*>(data), size), &settings))
        return 0;
    const NxRect& w = settings.window;
    if (w.width < kMinWindowSide || w.width > kMaxWindowSide || w.height < kMinWindowSide ||
        w.height > kMaxWindowSide || std::abs(w.x) > kMaxWindowPlace || std::abs(w.y) > kMaxWindowPlace) {
        std::abort();
    }
    NxWindowSettings again;
    if (!ParseWindowSettings(FormatWindowSettings(settings), &again) || !(again == settings)) std::abort();
    static const std::vector<NxRect> monitors{
        {0, 0, 1920, 1080}, {1920, -200, 1280, 1024}, {-800, 0, 800, 600}};
    const NxFrameExtents& f = settings.frame;
    NxRect fitted = FitWindow(w, f, monitors);
    bool inside = false;
    for (const NxRect& m : monitors) {
        bool fits = fitted.x - f.left >= m.x && fitted.y - f.top >= m.y &&
                    fitted.x + fitted.width + f.right <= m.x + m.width &&
                    fitted.y + fitted.height + f.bottom <= m.y + m.height;
        inside = inside || fits;
    }
    // Only a frame wider or taller than every monitor can keep a window off them all.
    bool frameFits = f.left + f.right < 800 && f.top + f.bottom < 600;
    if (frameFits && !inside) std::abort();
    return 0;
}
