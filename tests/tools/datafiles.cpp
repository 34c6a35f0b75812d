// Test-side readers of the generated files.
#include "tests/tools/datafiles.h"

#include "device/oggloader.h"
#include "device/wavloader.h"

#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace cctest {

// CC_DATA_DIR is a compile-time macro; names are joined to it with a slash.
std::string DataPath(const std::string& name) { return std::string(CC_DATA_DIR) + "/" + name; }

mkdata::Canvas LoadPicture(const std::string& name, int* channelsInFile) {
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels makes stb_image expand any file to RGBA, while n still reports the
    // file's own count.
    unsigned char* pixels = stbi_load(DataPath(name).c_str(), &w, &h, &n, 4);
    // A missing or undecodable file yields a default canvas, which callers test by its width.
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
    // Frames run row by row: 64-pixel frames in a 640-wide strip give 10 columns, so frame 23 sits
    // at column 3, row 2, that is (192, 128).
    return strip.Crop(i % columns * frameW, i / columns * frameH, frameW, frameH);
}

int InkedPixels(const mkdata::Canvas& c) {
    int n = 0;
    for (auto p : c.Pixels()) n += p.a > 0;
    return n;
}

namespace {

// Decodes with one of the sound device's loaders (the ones the game uses), which take an open file.
Audio Decode(const std::string& name, unsigned char* (*loader)(std::FILE*, int*, int*, int*, int*)) {
    Audio a;
    std::FILE* file = std::fopen(DataPath(name).c_str(), "rb");
    if (!file) return a;
    int length = 0, format = 0;
    unsigned char* samples = loader(file, &length, &a.channels, &format, &a.rate);
    std::fclose(file);
    if (!samples) return a;
    // format is bytes per sample, so 2 means 16 bits.
    a.bits = format * 8;
    // Only 16-bit data is copied and marked ok; other widths leave samples empty.
    if (format == 2) {
        // The buffer holds length times channels 16-bit values, so length is taken per channel and
        // the copy is twice that in bytes.
        a.samples.resize(size_t(length) * a.channels);
        std::memcpy(a.samples.data(), samples, a.samples.size() * 2);
        a.ok = true;
    }
    std::free(samples);
    return a;
}

}  // namespace

Audio ReadWav(const std::string& name) {
    Audio a = Decode(name, LoadWAV);
    // The loader forgives a wrong RIFF size, as files in the wild have them; ours must be exact.
    std::ifstream in(DataPath(name), std::ios::binary | std::ios::ate);
    // Opened at the end, tellg gives the file size; the RIFF size at offset 4 must be that minus
    // the 8 bytes of tag and size field, so 1036 for a 1044-byte file.
    long fileSize = long(in.tellg());
    in.seekg(4);
    unsigned char size[4] = {};
    in.read(reinterpret_cast<char*>(size), 4);
    // The bytes are little-endian; the top one is widened to long before its shift so it cannot
    // overflow int.
    long riffSize = size[0] | size[1] << 8 | size[2] << 16 | long(size[3]) << 24;
    if (riffSize != fileSize - 8) a.ok = false;
    return a;
}

Audio ReadOgg(const std::string& name) { return Decode(name, LoadOGG); }

}  // namespace cctest
