// The WAV reader: "RIFF", "WAVE", a "fmt " chunk that must come first, then chunks up to "data"; a
// chunk of odd size is followed by a pad byte, as RIFF lays chunks on even offsets.
// Every chunk size is checked against the bytes left in the file before anything is skipped or
// allocated, so a lying header costs nothing.
#include "device/wavloader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kPcm = 1;           // format code of integer PCM
constexpr int64_t kFmtSize = 16;  // the fields of the format chunk that are read

class WavReader {
public:
    explicit WavReader(std::FILE* file) : file(file) {
        long start = std::ftell(file);
        if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
            end = std::ftell(file);
            if (std::fseek(file, start, SEEK_SET) != 0) end = -1;
        }
    }

    // A four-character tag; one that cannot be read is the empty tag, which matches nothing.
    bool Tag(const char* expected) {
        char tag[4];
        return std::fread(tag, 1, 4, file) == 4 && std::memcmp(tag, expected, 4) == 0;
    }
    bool AtEnd() { return std::feof(file) || Left() <= 0; }
    // Little-endian unsigned values; -1 when the file ends first.
    int64_t U32() { return Unsigned(4); }
    int64_t U16() { return Unsigned(2); }
    // Skips n bytes of a chunk, refusing a chunk that would reach past the end of the file.
    bool Skip(int64_t n) {
        return n >= 0 && n <= Left() && std::fseek(file, static_cast<long>(n), SEEK_CUR) == 0;
    }
    // Skips the pad byte that follows a chunk of odd size, if the file has it.
    bool SkipPad(int64_t chunkSize) { return chunkSize % 2 == 0 || Left() == 0 || Skip(1); }
    int64_t Left() {
        long at = std::ftell(file);
        return end < 0 || at < 0 ? -1 : end - at;
    }

    std::FILE* file;

private:
    int64_t Unsigned(int bytes) {
        unsigned char b[4];
        if (std::fread(b, 1, static_cast<size_t>(bytes), file) != static_cast<size_t>(bytes)) return -1;
        int64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[i];
        return v;
    }

    long end = -1;  // the file's size; a stream whose size cannot be known loads nothing
};

}  // namespace

unsigned char* LoadWAV(std::FILE* file, int* length, int* channels, int* format, int* hertz) {
    WavReader in(file);
    if (!in.Tag("RIFF")) return nullptr;
    in.U32();  // the RIFF size: often wrong in the wild, and the chunks say it all again
    if (!in.Tag("WAVE") || !in.Tag("fmt ")) return nullptr;

    int64_t fmtSize = in.U32();
    if (fmtSize < kFmtSize || fmtSize > in.Left()) return nullptr;
    if (in.U16() != kPcm) return nullptr;
    int64_t chans = in.U16();
    int64_t rate = in.U32();
    in.U32();  // byte rate
    in.U16();  // block align
    int64_t bits = in.U16();
    if (!in.Skip(fmtSize - kFmtSize) || !in.SkipPad(fmtSize)) return nullptr;
    int64_t frameBytes = chans * (bits / 8);
    if (frameBytes <= 0) return nullptr;

    while (!in.AtEnd()) {
        bool isData = in.Tag("data");
        int64_t size = in.U32();
        if (size < 0 || size > in.Left()) return nullptr;
        if (!isData) {
            if (!in.Skip(size) || !in.SkipPad(size)) return nullptr;
            continue;
        }
        auto* samples = static_cast<unsigned char*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
        if (!samples) return nullptr;
        if (std::fread(samples, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) {
            std::free(samples);
            return nullptr;
        }
        *length = static_cast<int>(size / frameBytes);
        *channels = static_cast<int>(chans);
        *format = static_cast<int>(bits / 8);
        *hertz = static_cast<int>(rate);
        return samples;
    }
    return nullptr;
}
