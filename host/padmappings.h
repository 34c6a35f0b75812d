// A player's gamepad mappings (SDL's gamecontrollerdb.txt format, one pad a line: GUID, name, elements,
// optionally platform:NAME): read once into a table by GUID, so that only the lines of pads actually
// connected go on to the window system, however long the file.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

class NxPadMappings {
public:
    // Far beyond any real database (the window system's own is about 200 KB); the rest is not read.
    static constexpr std::size_t kMaxFileBytes = 4 << 20;

    // Adds the lines of `text` for this platform (lines naming another platform are left out); a later
    // line for a GUID replaces an earlier one, as the window system does. Comments, blank lines and lines
    // without a GUID of 32 hexadecimal digits are skipped. Text with a zero byte is not a mapping file.
    void Read(std::string_view text);
    // Reads the file at `path` when it is a regular file; false when there was none to read.
    bool ReadFile(const char* path);

    // The line for a GUID (any case), or none.
    const std::string* Find(std::string_view guid) const;
    std::size_t Size() const { return lines_.size(); }

private:
    std::unordered_map<std::string, std::string> lines_;  // by lower-case GUID
};
