// The file reads, in this order and nothing else:
//     vesper-window 1
//     window X Y WIDTH HEIGHT
//     frame LEFT TOP RIGHT BOTTOM
//     fullscreen 0|1
// Anything else (another order, a missing or extra word, a number out of bounds) is not this file, and
// the window falls back to a new player's.
#include "host/windowsettings.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "host/atomicfile.h"
#include "host/readfile.h"

namespace {

// The first line a file must hold, word for word; ParseWindowSettings reads it as a line that
// carries no values.
constexpr std::string_view kHeader = "vesper-window 1";
// A new player's window is a whole multiple of this size (see FirstWindow).
constexpr int kBaseWidth = 640, kBaseHeight = 480;
// ReadWindowSettings refuses a file of this size or more, so the text always fits its stack
// buffer.
constexpr off_t kMaxFileBytes = 1024;  // the file is under 100 bytes

// One value on a line: where ReadLine stores it, and its inclusive bounds.
struct Field {
    int* value;
    int low, high;
};

// Reads the line "NAME V1 V2 ..." of `text` at `at`, each value an integer within its field's bounds.
bool ReadLine(std::string_view text, size_t* at, std::string_view name, std::initializer_list<Field> fields) {
    // Every line must end in '\n', so a last line without one fails the whole read.
    size_t end = text.find('\n', *at);
    if (end == std::string_view::npos) return false;
    std::string_view line = text.substr(*at, end - *at);
    *at = end + 1;
    // Only the start is matched here; the single space required before each value keeps "windowX
    // 1" from passing as "window", and a line with no fields must end right after its name.
    if (line.substr(0, name.size()) != name) return false;
    line.remove_prefix(name.size());
    for (const Field& f : fields) {
        if (line.empty() || line[0] != ' ') return false;
        line.remove_prefix(1);
        // from_chars takes a leading '-' but no '+' or whitespace, so two spaces between values
        // fail.
        auto [stop, ec] = std::from_chars(line.data(), line.data() + line.size(), *f.value);
        // An out-of-bounds value is already stored in its target, but ParseWindowSettings only
        // copies its scratch settings out when every line passes.
        if (ec != std::errc() || *f.value < f.low || *f.value > f.high) return false;
        line.remove_prefix(static_cast<size_t>(stop - line.data()));
    }
    // Trailing text after the last value, as in "fullscreen 1 x", fails the line.
    return line.empty();
}

// Where a side of `length` starts so that it lies within [from, to), as near `at` as it can.
int Place(int at, int length, int from, int to) { return std::max(from, std::min(at, to - length)); }

// Area shared by two rectangles, 0 when they only touch or miss; the right and bottom edges are
// summed in 64 bits so x + width cannot overflow. Example: {0,0,100,100} and {50,50,100,100} give
// w = 100 - 50 = 50, h = 50, so 2500.
int64_t Overlap(const NxRect& a, const NxRect& b) {
    int64_t w = std::min(int64_t{a.x} + a.width, int64_t{b.x} + b.width) - std::max(a.x, b.x);
    int64_t h = std::min(int64_t{a.y} + a.height, int64_t{b.y} + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

std::string FormatWindowSettings(const NxWindowSettings& s) {
    char text[160];
    // The layout matches ParseWindowSettings line for line, so values within bounds read back as
    // written.
    std::snprintf(text, sizeof text, "%s\nwindow %d %d %d %d\nframe %d %d %d %d\nfullscreen %d\n",
                  std::string(kHeader).c_str(), s.window.x, s.window.y, s.window.width, s.window.height,
                  s.frame.left, s.frame.top, s.frame.right, s.frame.bottom, s.fullScreen ? 1 : 0);
    return text;
}

bool ParseWindowSettings(std::string_view text, NxWindowSettings* settings) {
    // Parsed into a local copy so that `settings` stays untouched on any failure.
    NxWindowSettings s;
    // Read as an int because ReadLine fills only ints; bounds 0..1 reject any other number.
    int fullScreen = 0;
    size_t at = 0;
    // The chain stops at the first failing line; at == text.size() rejects anything after the
    // fourth newline.
    bool read = ReadLine(text, &at, kHeader, {}) &&
                ReadLine(text, &at, "window",
                         {{&s.window.x, -kMaxWindowPlace, kMaxWindowPlace},
                          {&s.window.y, -kMaxWindowPlace, kMaxWindowPlace},
                          {&s.window.width, kMinWindowSide, kMaxWindowSide},
                          {&s.window.height, kMinWindowSide, kMaxWindowSide}}) &&
                ReadLine(text, &at, "frame",
                         {{&s.frame.left, 0, kMaxFrameSide},
                          {&s.frame.top, 0, kMaxFrameSide},
                          {&s.frame.right, 0, kMaxFrameSide},
                          {&s.frame.bottom, 0, kMaxFrameSide}}) &&
                ReadLine(text, &at, "fullscreen", {{&fullScreen, 0, 1}}) && at == text.size();
    if (!read) return false;
    s.fullScreen = fullScreen == 1;
    *settings = s;
    return true;
}

bool ReadWindowSettings(const char* path, NxWindowSettings* settings) {
    std::FILE* f = NxOpenRegularFile(path);
    if (!f) return false;
    // If fstat fails or the size is kMaxFileBytes or more, length stays 0 and the function returns
    // false without parsing.
    struct stat info {};
    char text[kMaxFileBytes];
    size_t length = 0;
    if (fstat(fileno(f), &info) == 0 && info.st_size < kMaxFileBytes)
        length = std::fread(text, 1, sizeof text, f);
    std::fclose(f);
    // An empty file gives length 0 and so false.
    return length > 0 && ParseWindowSettings(std::string_view(text, length), settings);
}

int WriteWindowSettings(const char* path, const NxWindowSettings& settings) {
    std::string text = FormatWindowSettings(settings);
    return NxReplaceFile(path, text.data(), text.size());
}

NxRect FirstWindow(const NxRect& workArea) {
    // Example: a 1920 by 1080 work area gives min(3, 2) = 2, a 1280 by 960 window at x = 320, y =
    // 60 from the area's corner; an area smaller than 640 by 480 keeps scale 1 and gets negative
    // offsets.
    int scale = std::max(1, std::min(workArea.width / kBaseWidth, workArea.height / kBaseHeight));
    NxRect window{0, 0, kBaseWidth * scale, kBaseHeight * scale};
    window.x = workArea.x + (workArea.width - window.width) / 2;
    window.y = workArea.y + (workArea.height - window.height) / 2;
    return window;
}

NxRect FitWindow(const NxRect& window, const NxFrameExtents& frame, const std::vector<NxRect>& workAreas) {
    if (workAreas.empty()) return window;
    // The window with its frame; this outer rectangle is what is compared with the work areas.
    NxRect outer{window.x - frame.left, window.y - frame.top, window.width + frame.left + frame.right,
                 window.height + frame.top + frame.bottom};
    // The first area is kept when no area overlaps, because `most` then stays 0.
    const NxRect* area = &workAreas[0];
    int64_t most = 0;
    for (const NxRect& a : workAreas) {
        // Strict > means that on a tie the earlier work area wins.
        if (int64_t overlap = Overlap(outer, a); overlap > most) most = overlap, area = &a;
    }
    NxRect fitted = window;
    // Shrunk so the client area plus its frame fits the chosen area, but never below 1 pixel even
    // when the frame alone is wider.
    fitted.width = std::max(1, std::min(window.width, area->width - frame.left - frame.right));
    fitted.height = std::max(1, std::min(window.height, area->height - frame.top - frame.bottom));
    if (most == 0) {  // on no monitor present: centred on the primary one
        fitted.x = area->x + frame.left + (area->width - frame.left - frame.right - fitted.width) / 2;
        fitted.y = area->y + frame.top + (area->height - frame.top - frame.bottom - fitted.height) / 2;
        return fitted;
    }
    // Place keeps the client's x between area.x + frame.left and the point where width plus right
    // border meets the area's right edge. Example: area {0,0,1920,1040}, frame {8,31,8,8}, x 1900,
    // width 800: max(8, min(1900, 1920 - 808)) = 1112.
    fitted.x = Place(window.x, fitted.width + frame.right, area->x + frame.left, area->x + area->width);
    fitted.y = Place(window.y, fitted.height + frame.bottom, area->y + frame.top, area->y + area->height);
    return fitted;
}
