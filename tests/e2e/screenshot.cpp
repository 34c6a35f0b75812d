/*
 * Run shell commands and collect their output, split saved state files on "|", photograph the root
 * window with ImageMagick's import, and decode PNGs with stb_image into packed RGB bytes that
 * Screenshot::At reads three at a time.
 */
#include "tests/e2e/screenshot.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

std::vector<std::string> SavedFields(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> fields;
    // Splits only on "|", so a trailing newline stays in the last field; an unreadable file gives
    // an empty vector.
    for (std::string field; std::getline(in, field, '|');) fields.push_back(field);
    return fields;
}

Screenshot Capture(const std::string& path) {
    EXPECT_EQ(std::system(("import -window root " + path).c_str()), 0);
    return ReadPng(path);
}

Screenshot ReadPng(const std::string& path) {
    Screenshot shot;
    int n = 0;
    // Asks for 3 channels whatever the file holds; on failure w and h stay 0 and rgb stays empty.
    unsigned char* data = stbi_load(path.c_str(), &shot.w, &shot.h, &n, 3);
    if (data) shot.rgb.assign(data, data + static_cast<size_t>(shot.w) * shot.h * 3);
    stbi_image_free(data);
    return shot;
}

int PixelsOf(const Screenshot& shot, uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x) n += shot.At(x, y) == rgb;
    return n;
}
