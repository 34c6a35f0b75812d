// The Ogg Vorbis reader over stb_vorbis: frames are decoded one after another into a buffer that
// doubles whenever less than one largest frame of room is left, so no frame is ever cut short.
// The decoder trusts the counts in the comment header, and a count larger than its packet makes it
// read and free through a null or short table; such files are refused before it sees them.
#include "device/oggloader.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace {

constexpr size_t kFrameRoom = 4096;  // sample frames of room kept free for the next decoded frame
constexpr size_t kPageHeader = 27;   // bytes of an Ogg page before its segment table
constexpr size_t kCommentStart = 7;  // the packet type 3 and "vorbis"

// Reads the stream's second packet, the comment header, from the pages at the file's position.
bool ReadCommentPacket(std::FILE* file, std::vector<unsigned char>& packet) {
    for (int index = 0;;) {
        unsigned char header[kPageHeader], table[255];
        if (std::fread(header, 1, kPageHeader, file) != kPageHeader || std::memcmp(header, "OggS", 4) != 0) {
            return false;
        }
        size_t segments = header[kPageHeader - 1];
        if (std::fread(table, 1, segments, file) != segments) return false;
        for (size_t i = 0; i < segments; ++i) {
            size_t n = table[i];
            if (index == 1) {
                packet.resize(packet.size() + n);
                if (std::fread(packet.data() + packet.size() - n, 1, n, file) != n) return false;
            } else if (std::fseek(file, static_cast<long>(n), SEEK_CUR) != 0) {
                return false;
            }
            if (n < 255 && index++ == 1) return true;  // a short segment ends a packet
        }
    }
}

// Whether the vendor text, the comment count and each comment fit in the packet that holds them.
bool CommentsFit(const std::vector<unsigned char>& p) {
    size_t at = kCommentStart;
    uint32_t n = 0;
    auto next = [&](uint32_t& v) {
        if (p.size() < at || p.size() - at < 4) return false;
        v = p[at] | p[at + 1] << 8 | p[at + 2] << 16 | uint32_t{p[at + 3]} << 24;
        at += 4;
        return true;
    };
    if (!next(n) || n > p.size() - at) return false;
    at += n;
    uint32_t count = 0;
    if (!next(count) || count > (p.size() - at) / 4) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!next(n) || n > p.size() - at) return false;
        at += n;
    }
    return true;
}

}  // namespace

unsigned char* LoadOGG(std::FILE* file, int* length, int* channels, int* format, int* hertz) {
    long start = std::ftell(file);
    std::vector<unsigned char> comments;
    if (!ReadCommentPacket(file, comments) || !CommentsFit(comments) ||
        std::fseek(file, start, SEEK_SET) != 0) {
        return nullptr;
    }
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
