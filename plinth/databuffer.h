// Data buffers: fixed-size blocks of raw bytes owned by collected objects, with range-clipped bulk
// operations and "utf8" / "ascii" text. A buffer has no lock: while a socket operation owns it, the main
// thread leaves it alone.
#pragma once

#include "runtime/vesper.h"

namespace plinth {

class NxThread;

class NxDataBuffer : public Object {
public:
    ~NxDataBuffer() override;

    bool _New(int length, unsigned char* mem = nullptr);  // takes `mem`, or allocates `length` bytes
    bool _Load(const String& path);
    // On a worker thread: loads the file and, on success, hands this buffer to `thread` as its result.
    void _LoadAsync(const String& path, NxThread* thread);
    void Discard();
    int Length() const { return length; }
    // Unchecked: callers keep the address in 0..Length()-1.
    int PeekByte(int address) const { return static_cast<signed char>(data[address]); }
    void PokeByte(int address, int value) { data[address] = static_cast<unsigned char>(value); }
    const unsigned char* ReadPointer(int address) const { return data + address; }
    unsigned char* WritePointer(int address) { return data + address; }

    unsigned char* data = nullptr;
    int length = 0;
};

class DataBuffer : public NxDataBuffer {
public:
    DataBuffer() = default;
    explicit DataBuffer(int length, bool direct = false);

    String debug() override { return String("(DataBuffer)\n"); }

    void PokeBytes(int address, Array<int> bytes, int offset, int count);
    void PeekBytes(int address, Array<int> bytes, int offset, int count);
    Array<int> PeekBytes(int address, int count);
    int PokeString(int address, const String& str, const String& encoding = String("utf8"));
    String PeekString(int address, int count, const String& encoding = String("utf8"));
    String PeekString(int address, const String& encoding = String("utf8"));
    void CopyBytes(int address, DataBuffer* dst, int dstaddress, int count);
};

}  // namespace plinth
