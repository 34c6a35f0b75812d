// Accept-Encoding's codings, and gzip through zlib's deflate with a gzip wrapper.
#include "server/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace scores {
namespace {

constexpr int kGzipWindow = 15 + 16;  // the largest window, with a gzip header and trailer
// 8 is zlib's default memory level.
constexpr int kMemoryLevel = 8;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Case-blind equality. Strings of different lengths never match, so "gzip" does not match "gzip2".
bool Same(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// The q parameter of a coding's parameters (";q=0.5"); 1 when it has none, 0 when it cannot be read.
double Quality(std::string_view params) {
    // Walks the ';'-separated parameters in order, ignoring any that are not q. The first q
    // decides. For example, "level=1; Q=0.5" gives 0.5, while "q=0", "q=2" and "q=abc" all give 0.
    while (!params.empty()) {
        std::size_t semicolon = params.find(';');
        std::string_view param = Trim(params.substr(0, semicolon));
        params = semicolon == std::string_view::npos ? std::string_view() : params.substr(semicolon + 1);
        if (param.size() < 2 || !Same(param.substr(0, 2), "q=")) continue;
        double q = 0;
        std::string_view value = param.substr(2);
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), q);
        return ec == std::errc() && end == value.data() + value.size() && q > 0 && q <= 1 ? q : 0;
    }
    return 1;
}

}  // namespace

// Each comma-separated item sets the flag for its coding, so a later mention of the same coding
// overrides an earlier one. An empty header, or one naming neither gzip nor "*", gives false.
bool AcceptsGzip(std::string_view acceptEncoding) {
    std::optional<bool> gzip, any;
    while (!acceptEncoding.empty()) {
        std::size_t comma = acceptEncoding.find(',');
        std::string_view item = acceptEncoding.substr(0, comma);
        acceptEncoding =
            comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
        std::size_t semicolon = item.find(';');
        std::string_view coding = Trim(item.substr(0, semicolon));
        bool taken = Quality(semicolon == std::string_view::npos ? "" : item.substr(semicolon + 1)) > 0;
        if (Same(coding, "gzip") || Same(coding, "x-gzip")) gzip = taken;
        if (coding == "*") any = taken;
    }
    // A gzip entry decides even when "*" is also present. For example, "gzip;q=0, *" gives false,
    // while "*;q=0.5" alone gives true.
    return gzip.value_or(any.value_or(false));
}

// The output is sized by deflateBound before any input is given, which is enough for the whole
// input plus the gzip wrapper. That lets one deflate call with Z_FINISH finish the stream, and any
// other result is treated as failure.
std::optional<std::string> Gzip(std::string_view data) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, kMemoryLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return std::nullopt;
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&z, Z_FINISH);
    // Trims the buffer to the bytes deflate actually wrote. This has to happen before deflateEnd
    // frees the stream state.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace scores
