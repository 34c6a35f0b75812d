// The body of the sound-file fuzz targets: any bytes, as a real file, through one loader. A decoded
// sound must be whole: its reported frames are all there to read.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using SoundLoader = unsigned char* (*)(std::FILE*, int*, int*, int*, int*);

inline int FuzzSoundLoader(SoundLoader loader, const uint8_t* data, size_t size) {
    static int fd = memfd_create("sound", 0);
    static std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) std::abort();
    int length = -1, channels = -1, format = -1, hertz = -1;
    unsigned char* samples = loader(f, &length, &channels, &format, &hertz);
    std::fclose(f);
    if (samples) {
        if (length < 0 || channels <= 0 || format <= 0) std::abort();
        size_t bytes =
            static_cast<size_t>(length) * static_cast<size_t>(channels) * static_cast<size_t>(format);
        if (bytes > 0) {
            volatile unsigned char last = samples[bytes - 1];
            (void)last;
        }
        std::free(samples);
    }
    return 0;
}
