// Image files of any content through the host's image load: decoded or refused, never a crash, and a
// decoded image always has the size it reports.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NxHeadlessGame host;
    static int fd = memfd_create("image", 0);
    static std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    int w = 0, h = 0, d = 0;
    unsigned char* pixels = host.LoadImageData(String(path.c_str()), &w, &h, &d);
    if (pixels) {
        if (w <= 0 || h <= 0 || d < 1 || d > 4) std::abort();
        volatile unsigned char last = pixels[static_cast<size_t>(w) * h * d - 1];  // all of it is there
        (void)last;
        std::free(pixels);
    }
    return 0;
}
