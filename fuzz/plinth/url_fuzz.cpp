// Any text as a URL: parsed without failing, and the path always starts with "/".
#include <cstdint>
#include <cstdlib>

#include "plinth/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* url = new plinth::Url(String::Load(data, static_cast<int>(size)), String("http"), 80);
    if (!url->_path.StartsWith(String("/"))) std::abort();
    url->FullPath();
    gc_collect();
    return 0;
}
