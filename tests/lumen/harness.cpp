/*
 * Renders a colour callback into a w x h RGBA buffer and writes it as a PNG under the test temp
 * directory, recording a test failure if the write fails.
 */
#include "tests/lumen/harness.h"

#include <stb/stb_image_write.h>
#include <unistd.h>

std::string WritePng(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& colour) {
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t c = colour(x, y);  // 0xAARRGGBB
            unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            // Unpacks 0xAARRGGBB into R, G, B, A bytes: 0x80FF0000 gives 255, 0, 0, 128.
            p[0] = c >> 16 & 0xFF, p[1] = c >> 8 & 0xFF, p[2] = c & 0xFF, p[3] = c >> 24;
        }
    }
    std::string path = testing::TempDir() + name + "-" + std::to_string(getpid()) + ".png";
    EXPECT_TRUE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4));
    return path;
}
