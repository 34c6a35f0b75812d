// Test-side readers of the generated files.
#include "tests/tools/datafiles.h"

#include <stb_image.h>
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace cctest {

std::string DataPath(const std::string& name) { return std::string(CC_DATA_DIR) + "/" + name; }

mkdata::Canvas LoadPicture(const std::string& name, int* channelsInFile) {
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(DataPath(name).c_str(), &w, &h, &n, 4);
    if (!pixels) return {};
    mkdata::Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = pixels + 4 * (y * w + x);
            c.Set(x, y, {p[0], p[1], p[2], p[3]});
        }
    stbi_image_free(pixels);
    if (channelsInFile) *channelsInFile = n;
    return c;
}

mkdata::Canvas FrameOf(const mkdata::Canvas& strip, int frameW, int frameH, int i) {
    int columns = strip.Width() / frameW;
    return strip.Crop(i % columns * frameW, i / columns * frameH, frameW, frameH);
}

int InkedPixels(const mkdata::Canvas& c) {
    int n = 0;
    for (auto p : c.Pixels()) n += p.a > 0;
    return n;
}

Audio ReadWav(const std::string& name) {
    Audio a;
    std::ifstream in(DataPath(name), std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) { return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24; };
    auto u16 = [&](size_t at) { return uint16_t(d[at] | d[at + 1] << 8); };
    if (d.size() < 44 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4)) return a;
    if (u32(4) != d.size() - 8) return a;
    size_t at = 12;
    bool format = false;
    while (at + 8 <= d.size()) {
        uint32_t size = u32(at + 4);
        if (at + 8 + size > d.size()) return a;
        if (!std::memcmp(d.data() + at, "fmt ", 4) && size >= 16) {
            if (u16(at + 8) != 1) return a;  // PCM only
            a.channels = u16(at + 10), a.rate = int(u32(at + 12)), a.bits = u16(at + 22);
            format = true;
        } else if (!std::memcmp(d.data() + at, "data", 4) && format && a.bits == 16) {
            a.samples.resize(size / 2);
            std::memcpy(a.samples.data(), d.data() + at + 8, size / 2 * 2);
            a.ok = true;
        }
        at += 8 + size + (size & 1);
    }
    return a;
}

Audio ReadOgg(const std::string& name) {
    Audio a;
    short* out = nullptr;
    int frames = stb_vorbis_decode_filename(DataPath(name).c_str(), &a.channels, &a.rate, &out);
    if (frames <= 0 || !out) return a;
    a.samples.assign(out, out + size_t(frames) * a.channels);
    std::free(out);
    a.bits = 16;
    a.ok = true;
    return a;
}

}  // namespace cctest
