// The Ogg Vorbis reader over stb_vorbis: frames are decoded one after another into a buffer that
// doubles whenever less than one largest frame of room is left, so no frame is ever cut short.
#include "device/oggloader.h"

#include <climits>
#include <cstdlib>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace {

constexpr size_t kFrameRoom = 4096;  // sample frames of room kept free for the next decoded frame

}  // namespace

unsigned char* LoadOGG(std::FILE* file, int* length, int* channels, int* format, int* hertz) {
    stb_vorbis* vorbis = stb_vorbis_open_file(file, 0, nullptr, nullptr);
    if (!vorbis) return nullptr;
    stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    const size_t chans = static_cast<size_t>(info.channels);
    const size_t room = chans * kFrameRoom;  // in samples
    size_t capacity = room, used = 0;
    auto* samples = static_cast<short*>(std::malloc(capacity * sizeof(short)));
    while (samples) {
        int frames = stb_vorbis_get_frame_short_interleaved(vorbis, info.channels, samples + used,
                                                            static_cast<int>(capacity - used));
        if (frames <= 0) break;
        used += static_cast<size_t>(frames) * chans;
        if (capacity - used >= room) continue;
        // The block must stay addressable by the int sizes the host and OpenAL take.
        if (capacity * 2 * sizeof(short) > INT_MAX) {
            std::free(samples);
            samples = nullptr;
            break;
        }
        capacity *= 2;
        auto* grown = static_cast<short*>(std::realloc(samples, capacity * sizeof(short)));
        if (!grown) std::free(samples);
        samples = grown;
    }
    stb_vorbis_close(vorbis);
    if (!samples) return nullptr;
    *length = static_cast<int>(used / chans);
    *channels = info.channels;
    *format = 2;
    *hertz = static_cast<int>(info.sample_rate);
    return reinterpret_cast<unsigned char*>(samples);
}
