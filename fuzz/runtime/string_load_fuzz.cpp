// Text decoding of arbitrary bytes: never fails, and what it decodes survives a save and a load.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/vesper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    String s = String::Load(data, static_cast<int>(size));
    std::vector<unsigned char> bytes;
    s.Save(bytes);
    // A leading U+FEFF would be read back as a byte-order mark; everything else must round-trip.
    if (s.Length() > 0 && s[0] == 0xFEFF) return 0;
    if (String::Load(bytes.data(), static_cast<int>(bytes.size())) != s) std::abort();
    return 0;
}
