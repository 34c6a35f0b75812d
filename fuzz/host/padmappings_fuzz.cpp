// Any bytes as a player's gamecontrollerdb.txt: the reader never fails, keeps one line a GUID, each
// beginning with that GUID and holding no line break, and finds every line it kept by its GUID.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/padmappings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    NxPadMappings mappings;
    mappings.Read(text);
    std::size_t kept = 0;
    for (std::size_t start = 0; start < size;) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = size;
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() < 33 || line[32] != ',') continue;
        const std::string* found = mappings.Find(line.substr(0, 32));
        if (!found) continue;
        ++kept;
        if (found->size() < 33 || found->find_first_of("\r\n") != std::string::npos) std::abort();
        if (!mappings.Find(found->substr(0, 32)) || *mappings.Find(found->substr(0, 32)) != *found) std::abort();
    }
    if (mappings.Size() > kept) std::abort();  // every kept line came from a line of the text
    NxPadMappings again;
    again.Read(text);
    if (again.Size() != mappings.Size()) std::abort();
    return 0;
}
