// What the end-to-end tests share: a command's output, the fields of a saved state, and screenshots of the
// private X server's screen read back as RGB pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The standard output of a shell command.
std::string Output(const std::string& command);

// The "|"-separated fields of a saved state file (none when it cannot be read).
std::vector<std::string> SavedFields(const std::string& path);

struct Screenshot {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    uint32_t At(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    }
};

// Reads a PNG file as RGB pixels (none if it cannot be read).
Screenshot ReadPng(const std::string& path);
// Takes a screenshot of the whole screen into the PNG file `path` and reads it back.
Screenshot Capture(const std::string& path);
// How many pixels of `shot` are exactly `rgb` (0xRRGGBB).
int PixelsOf(const Screenshot& shot, uint32_t rgb);
