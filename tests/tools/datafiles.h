// Readers the asset tests share: pictures through stb_image, WAV and Ogg Vorbis through the sound
// device's loaders, as the game reads them; all from the data folder the build wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/canvas.h"

namespace cctest {

std::string DataPath(const std::string& name);

// The decoded picture (always RGBA), or an empty canvas if the file is missing or does not decode.
mkdata::Canvas LoadPicture(const std::string& name, int* channelsInFile = nullptr);

// Frame i of a strip read left to right, top to bottom, as the game's loader cuts it.
mkdata::Canvas FrameOf(const mkdata::Canvas& strip, int frameW, int frameH, int i);
int InkedPixels(const mkdata::Canvas& c);

struct Audio {
    bool ok = false;
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;  // interleaved
    double Seconds() const { return ok && channels ? double(samples.size()) / channels / rate : 0; }
};
Audio ReadWav(const std::string& name);
Audio ReadOgg(const std::string& name);

}  // namespace cctest
