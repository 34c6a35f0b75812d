// Data buffers: clipping, overlapping copies, and the two text encodings with the byte-per-character
// fallback for text that is not UTF-8.
#include "plinth/databuffer.h"

#include <cstdlib>

#include "host/nxgame.h"
#include "plinth/thread.h"

namespace plinth {

namespace {

// Shortens `count` so that `at` + count stays within `size`, without forming that sum: it may not fit.
int Clip(int at, int count, int size) {
    // Widening to long long keeps size minus at from overflowing. For example, at 10, count 8 and
    // size 12 give room 2, so 2 is returned.
    long long room = static_cast<long long>(size) - at;
    return count > room ? static_cast<int>(room) : count;
}

// The same for a buffer's side, where an address before the first byte would reach outside the buffer:
// such a range copies nothing.
int ClipBuffer(int address, int count, int size) { return address < 0 ? 0 : Clip(address, count, size); }

// Only "utf8" and "ascii" pass; any other name raises Error before a byte is read or written.
void CheckEncoding(const String& encoding) {
    if (encoding != String("utf8") && encoding != String("ascii")) {
        Error(String("Invalid string encoding:") + encoding);
    }
}

}  // namespace

// Every kind of storage the buffer holds, whether allocated, loaded or passed in as mem, is
// released with free.
NxDataBuffer::~NxDataBuffer() { std::free(data); }

// A buffer that already holds data refuses a second allocation. A size of 0 still allocates one
// byte, so data becomes non-null and later _New or _Load calls are refused.
bool NxDataBuffer::_New(int size, unsigned char* mem) {
    if (data) return false;
    data = mem ? mem : static_cast<unsigned char*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!data) return false;
    length = size;
    return true;
}

bool NxDataBuffer::_Load(const String& path) {
    if (data) return false;
    int size = 0;
    // LoadData reports the byte count through the pointer. A null result leaves the buffer empty
    // and returns false.
    unsigned char* bytes = NxGame::Game()->LoadData(path, &size);
    if (!bytes) return false;
    data = bytes;
    length = size;
    return true;
}

void NxDataBuffer::_LoadAsync(const String& path, NxThread* thread) {
    // The thread gets a result only when the load succeeds.
    if (_Load(path.Copy())) thread->SetResult__UNSAFE__(this);  // a copy: no shared count across threads
}

// Once data is null again, _New or _Load may fill the buffer anew.
void NxDataBuffer::Discard() {
    std::free(data);
    data = nullptr;
    length = 0;
}

DataBuffer::DataBuffer(int size, bool) {
    DBG_FRAME("DataBuffer.new", this, size);
    // A negative size is rejected before _New. An allocation failure also raises Error.
    if (size < 0 || !_New(size)) Error(String("Allocate DataBuffer failed"));
}

void DataBuffer::PokeBytes(int address, Array<int> bytes, int offset, int count) {
    DBG_FRAME("DataBuffer.PokeBytes", this, address, bytes, offset, count);
    // The count is clipped first against the buffer from address, then against the array from
    // offset. For example, a buffer of 10 with address 8 and count 5 gives 2; an array of 4 with
    // offset 3 then gives 1.
    count = ClipBuffer(address, count, Length());
    count = Clip(offset, count, bytes.Length());
    for (int i = 0; i < count; ++i) PokeByte(address + i, bytes.At(offset + i));
}

void DataBuffer::PeekBytes(int address, Array<int> bytes, int offset, int count) {
    DBG_FRAME("DataBuffer.PeekBytes", this, address, bytes, offset, count);
    count = ClipBuffer(address, count, Length());
    count = Clip(offset, count, bytes.Length());
    for (int i = 0; i < count; ++i) bytes.At(offset + i) = PeekByte(address + i);
}

// The array is sized by the clipped count, so a read running past the end returns fewer bytes.
Array<int> DataBuffer::PeekBytes(int address, int count) {
    count = ClipBuffer(address, count, Length());
    Array<int> bytes(count);
    PeekBytes(address, bytes, 0, count);
    return bytes;
}

int DataBuffer::PokeString(int address, const String& str, const String& encoding) {
    DBG_FRAME("DataBuffer.PokeString", this, address, str, encoding);
    CheckEncoding(encoding);
    int n = str.Length();
    if (encoding == String("ascii")) {
        PokeBytes(address, str.ToChars(), 0, n);
        return n;
    }
    // Each unit takes at most three bytes: below 0x80 one, below 0x800 two, otherwise three. For
    // example, 0xE9 becomes 0xC3 0xA9.
    Array<int> bytes(3 * n);
    int put = 0;
    for (int i = 0; i < n; ++i) {
        unsigned c = str[i];
        if (c < 0x80) {
            bytes[put++] = static_cast<int>(c);
        } else if (c < 0x800) {
            bytes[put++] = static_cast<int>(c >> 6 | 0xC0);
            bytes[put++] = static_cast<int>((c & 0x3F) | 0x80);
        } else {
            bytes[put++] = static_cast<int>(c >> 12 | 0xE0);
            bytes[put++] = static_cast<int>((c >> 6 & 0x3F) | 0x80);
            bytes[put++] = static_cast<int>((c & 0x3F) | 0x80);
        }
    }
    PokeBytes(address, bytes, 0, put);
    // This is the encoded length, even if clipping wrote fewer bytes.
    return put;
}

String DataBuffer::PeekString(int address, int count, const String& encoding) {
    DBG_FRAME("DataBuffer.PeekString", this, address, count, encoding);
    CheckEncoding(encoding);
    Array<int> bytes = PeekBytes(address, count);
    int n = bytes.Length();
    Array<int> units(n);
    if (encoding == String("ascii")) {
        for (int i = 0; i < n; ++i) units[i] = bytes[i] & 0xFF;
        return String::FromChars(units);
    }
    int put = 0;
    for (int i = 0; i < n;) {
        int c = bytes[i] & 0xFF;
        // A 110xxxxx lead takes one continuation byte and a 1110xxxx lead takes two. Any other
        // byte at or above 0x80 counts as invalid.
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : -1;
        // The continuation bytes must lie within the bytes read, and each must match 10xxxxxx.
        bool valid = extra >= 0 && i + extra < n;
        for (int k = 1; valid && k <= extra; ++k) valid = (bytes[i + k] & 0xC0) == 0x80;
        if (!valid) return String::FromChars(bytes);  // signed bytes: 0x80.. become 0xFF80..
        // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        int unit = extra == 0 ? c
                   : extra == 1 ? (c & 0x1F) << 6 | (bytes[i + 1] & 0x3F)
                                : (c & 0x0F) << 12 | (bytes[i + 1] & 0x3F) << 6 | (bytes[i + 2] & 0x3F);
        units[put++] = unit;
        i += 1 + extra;
    }
    return String::FromChars(units.Slice(0, put));
}

String DataBuffer::PeekString(int address, const String& encoding) {
    // This reads from address through the last byte.
    return PeekString(address, Length() - address, encoding);
}

void DataBuffer::CopyBytes(int address, DataBuffer* dst, int dstaddress, int count) {
    DBG_FRAME("DataBuffer.CopyBytes", this, address, dst, dstaddress, count);
    count = ClipBuffer(address, count, Length());
    count = ClipBuffer(dstaddress, count, dst->Length());
    // When dst is this buffer and the source lies before the destination, a forward copy would
    // overwrite bytes before reading them. For example, copying 4 bytes from 0 to 2 must start at
    // the end.
    if (address < dstaddress) {
        for (int i = count - 1; i >= 0; --i) dst->PokeByte(dstaddress + i, PeekByte(address + i));
    } else {
        for (int i = 0; i < count; ++i) dst->PokeByte(dstaddress + i, PeekByte(address + i));
    }
}

}  // namespace plinth
