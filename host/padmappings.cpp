// Reading mapping lines into the table: one pass over the text, one hash lookup a line.
#include "host/padmappings.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "host/readfile.h"

namespace {

constexpr std::size_t kGuidDigits = 32;
// Searched for with its leading comma, so only a field name that starts right after a comma
// matches.
constexpr std::string_view kPlatformField = ",platform:";
constexpr std::string_view kThisPlatform = "Linux";

// GUIDs are keyed in lower case so that lookups ignore case.
std::string LowerGuid(std::string_view guid) {
    std::string lower(guid);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool IsGuid(std::string_view text) {
    if (text.size() != kGuidDigits) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

void NxPadMappings::Read(std::string_view text) {
    // One zero byte anywhere rejects the whole text, and the table is left unchanged.
    if (text.find('\0') != std::string_view::npos) return;
    while (!text.empty()) {
        // Splitting at either CR or LF makes a CRLF ending yield an empty line, which the next
        // check skips.
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        std::string_view guid = line.substr(0, line.find(','));
        // A line without a comma has its whole text as the GUID and is skipped.
        if (!IsGuid(guid) || guid.size() == line.size()) continue;
        // A line with no platform field is kept for every platform.
        if (std::size_t at = line.find(kPlatformField); at != std::string_view::npos) {
            std::string_view platform = line.substr(at + kPlatformField.size());
            // The platform name runs to the next comma or to the line's end.
            platform = platform.substr(0, platform.find(','));
            if (platform != kThisPlatform) continue;
        }
        // insert_or_assign lets a later line for a GUID replace the earlier one.
        lines_.insert_or_assign(LowerGuid(guid), std::string(line));
    }
}

bool NxPadMappings::ReadFile(const char* path) {
    // The deleter closes the stream on every return.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(NxOpenRegularFile(path), std::fclose);
    if (!f) return false;
    std::string text(kMaxFileBytes, '\0');
    // The buffer shrinks to the bytes actually read, so an empty file or a failed read still
    // returns true with nothing added.
    text.resize(std::fread(text.data(), 1, text.size(), f.get()));
    Read(text);
    return true;
}

// The pointer stays valid only until the next Read changes the table.
const std::string* NxPadMappings::Find(std::string_view guid) const {
    auto it = lines_.find(LowerGuid(guid));
    return it == lines_.end() ? nullptr : &it->second;
}
