// gzip for replies: a page's or a download's body, compressed when the client says it takes gzip.
// Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scores {

// Whether an Accept-Encoding value takes gzip: it names gzip (or x-gzip), or "*" without naming gzip,
// with a quality above 0. Codings and parameters compare without regard to case.
bool AcceptsGzip(std::string_view acceptEncoding);

// `data` as one gzip member; none when zlib fails, and the body then goes as it is.
std::optional<std::string> Gzip(std::string_view data);

}  // namespace scores
