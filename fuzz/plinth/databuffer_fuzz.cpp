// Bulk operations of data buffers with any addresses and counts (array offsets stay inside the array: the
// callers' own index errors are not the point): every operation touches exactly the bytes that a model
// clipping in 64-bit arithmetic names, and never a byte outside either buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plinth/databuffer.h"

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int Int() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
        return static_cast<int>(v);
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// The count `count` clipped to [at, size), as the buffer side does: nothing before the first byte.
long long Room(int at, int count, int size, bool bufferSide) {
    if (bufferSide && at < 0) return 0;
    return std::min<long long>(count, static_cast<long long>(size) - at);
}

void Check(bool ok) {
    if (!ok) std::abort();
}

void Same(plinth::DataBuffer* b, const std::vector<uint8_t>& model) {
    Check(b->Length() == static_cast<int>(model.size()));
    Check(model.empty() || std::memcmp(b->ReadPointer(0), model.data(), model.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    std::vector<uint8_t> model[2] = {std::vector<uint8_t>(in.Byte()), std::vector<uint8_t>(in.Byte())};
    plinth::DataBuffer* buffers[2];
    for (int k = 0; k < 2; ++k) {
        buffers[k] = new plinth::DataBuffer(static_cast<int>(model[k].size()));
        for (size_t i = 0; i < model[k].size(); ++i) {
            model[k][i] = static_cast<uint8_t>(i);
            buffers[k]->PokeByte(static_cast<int>(i), model[k][i]);
        }
    }
    while (in.More()) {
        uint8_t op = in.Byte();
        int which = op >> 7, address = in.Int(), count = in.Int();
        plinth::DataBuffer* b = buffers[which];
        std::vector<uint8_t>& m = model[which];
        int length = static_cast<int>(m.size());
        switch (op % 4) {
            case 0: {  // PokeBytes from an array
                Array<int> bytes(in.Byte());
                for (int i = 0; i < bytes.Length(); ++i) bytes[i] = in.Byte();
                int offset = bytes.Length() ? in.Byte() % (bytes.Length() + 1) : 0;
                b->PokeBytes(address, bytes, offset, count);
                long long n =
                    std::min(Room(address, count, length, true), Room(offset, count, bytes.Length(), false));
                for (long long i = 0; i < n; ++i) m[address + i] = static_cast<uint8_t>(bytes[offset + i]);
                break;
            }
            case 1: {  // PeekBytes into a new array
                Array<int> got = b->PeekBytes(address, count);
                long long n = std::max(0LL, Room(address, count, length, true));
                Check(got.Length() == n);
                for (long long i = 0; i < n; ++i) Check((got[i] & 0xFF) == m[address + i]);
                break;
            }
            case 2: {  // PeekString, the "ascii" decoding is one character per byte
                Check(b->PeekString(address, count, String("ascii")).Length() ==
                      std::max(0LL, Room(address, count, length, true)));
                break;
            }
            case 3: {  // CopyBytes to either buffer, the same one included
                int to = in.Byte() & 1, dstaddress = in.Int();
                std::vector<uint8_t>& d = model[to];
                long long n = std::min(Room(address, count, length, true),
                                       Room(dstaddress, count, static_cast<int>(d.size()), true));
                b->CopyBytes(address, buffers[to], dstaddress, count);
                if (n > 0) std::memmove(d.data() + dstaddress, m.data() + address, static_cast<size_t>(n));
                break;
            }
        }
        Same(buffers[0], model[0]);
        Same(buffers[1], model[1]);
    }
    gc_collect();
    return 0;
}
