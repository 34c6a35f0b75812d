// The kept window's file (round trip, damaged and hostile files, files that are not regular) and the
// rules that place windows: a new player's first window and a kept window fitted to the monitors
// present, given as work-area rectangles.
#include "host/windowsettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

// Found by argument lookup, so it lives beside NxRect, in the global namespace.
static std::ostream& operator<<(std::ostream& out, const NxRect& r) {
    // Prints a rect as "(x, y) widthxheight", so failure messages such as the `<< c.workArea`
    // below read plainly; {0, 27, 1920, 1053} prints as "(0, 27) 1920x1053".
    return out << "(" << r.x << ", " << r.y << ") " << r.width << "x" << r.height;
}

namespace {

namespace fs = std::filesystem;

// True only when outer lies wholly within area, touching edges included: outer {0, 0, 1920, 1080}
// is inside area {0, 0, 1920, 1080} because 0 + 1920 <= 0 + 1920.
bool Inside(const NxRect& outer, const NxRect& area) {
    return outer.x >= area.x && outer.y >= area.y && outer.x + outer.width <= area.x + area.width &&
           outer.y + outer.height <= area.y + area.height;
}

// A negative x, a non-empty frame and full screen together, so one sample exercises every field;
// its exact text is fixed below.
const NxWindowSettings kSample{{-1500, 37, 1280, 960}, {2, 28, 3, 4}, true};

TEST(WindowSettings, FormatAndParseRoundTrip) {
    // Besides the sample, a minimal case (100 by 100, empty frame) and one at the extremes that
    // still round-trip: x of 1 << 20 = 1048576, y of -1048576, a size of 16384 and frame sides of
    // 256; the refused cases below put 1048577, 16385, 99 and 257 just past them.
    for (const NxWindowSettings& s :
         {kSample, NxWindowSettings{{0, 0, 100, 100}, {}, false},
          NxWindowSettings{{1 << 20, -(1 << 20), 16384, 16384}, {256, 0, 0, 256}, false}}) {
        NxWindowSettings read;
        // The formatted text goes into the message, so a refused round trip shows what was
        // written.
        ASSERT_TRUE(ParseWindowSettings(FormatWindowSettings(s), &read)) << FormatWindowSettings(s);
        EXPECT_EQ(read, s) << FormatWindowSettings(s);
    }
    // Pins the exact layout: a header with version 1, then the window, frame and fullscreen lines
    // in that order, each ending in one "\n".
    EXPECT_EQ(FormatWindowSettings(kSample),
              "vesper-window 1\nwindow -1500 37 1280 960\nframe 2 28 3 4\nfullscreen 1\n");
}

TEST(WindowSettings, DamagedOrHostileTextsParseAsNothing) {
    const std::string good = FormatWindowSettings(kSample);
    // The parser is strict: one space between fields, plain decimal digits with no sign or hex
    // prefix, "\n" endings only, exactly one final newline and nothing after it, no repeated or
    // reordered lines and no number too long for an int.
    const std::string cases[] = {
        "",
        "vesper-window 1\n",
        "vesper-window 2\nwindow 0 0 640 480\nframe 0 0 0 0\nfullscreen 0\n",  // another version
        "vesper-window 1\nwindow 0 0 640 480\nframe 0 0 0 0\nfullscreen 0",    // cut before its end
        "vesper-window 1\nframe 0 0 0 0\nwindow 0 0 640 480\nfullscreen 0\n",  // another order
        "vesper-window 1\nwindow 0 0 640 480\nframe 0 0 0 0\nfullscreen 0\nfullscreen 1\n",
        "vesper-window 1\nwindow 0 0 640\nframe 0 0 0 0\nfullscreen 0\n",
        "vesper-window 1\nwindow 0 0 640 480 7\nframe 0 0 0 0\nfullscreen 0\n",
        "vesper-window 1\nwindow 0 0 99 480\nframe 0 0 0 0\nfullscreen 0\n",     // too small to be a choice
        "vesper-window 1\nwindow 0 0 640 16385\nframe 0 0 0 0\nfullscreen 0\n",  // larger than any screen
        "vesper-window 1\nwindow 0 0 -640 480\nframe 0 0 0 0\nfullscreen 0\n",
        "vesper-window 1\nwindow 1048577 0 640 480\nframe 0 0 0 0\nfullscreen 0\n",
        "vesper-window 1\nwindow 99999999999999999999 0 640 480\nframe 0 0 0 0\nfullscreen 0\n",
        "vesper-window 1\nwindow 0 0 640 480\nframe 0 -1 0 0\nfullscreen 0\n",
        "vesper-window 1\nwindow 0 0 640 480\nframe 0 0 0 257\nfullscreen 0\n",
        "vesper-window 1\nwindow 0 0 640 480\nframe 0 0 0 0\nfullscreen 2\n",
        "vesper-window 1\nwindow +5 0 640 480\nframe 0 0 0 0\nfullscreen 0\n",
        "vesper-window 1\nwindow  0 0 640 480\nframe 0 0 0 0\nfullscreen 0\n",
        "vesper-window 1\nwindow 0 0 640 480 \nframe 0 0 0 0\nfullscreen 0\n",
        "vesper-window 1\r\nwindow 0 0 640 480\r\nframe 0 0 0 0\r\nfullscreen 0\r\n",
        "vesper-window 1\nwindow 0x10 0 640 480\nframe 0 0 0 0\nfullscreen 0\n",
        "vesper-window 1\nwindows 0 0 640 480\nframe 0 0 0 0\nfullscreen 0\n",
        std::string("vesper-window 1\nwindow 0 0 640 480\0\nframe 0 0 0 0\nfullscreen 0\n", 63),
        good.substr(0, good.size() - 1),
        good + good,
        good + "\n",
        std::string(4096, '\xff'),
    };
    for (const std::string& text : cases) {
        // The output starts from a value no case contains (x = 12345), so a parser that wrote some
        // fields before refusing would fail the comparison.
        NxWindowSettings read = kSample;
        read.window.x = 12345;
        const NxWindowSettings before = read;
        EXPECT_FALSE(ParseWindowSettings(text, &read)) << text;
        EXPECT_EQ(read, before) << "a refused text changes nothing: " << text;
    }
}

// Each test gets a fresh folder named after the process id under the temporary directory, emptied
// before and removed after, so the file count below sees only what the test itself wrote.
class WindowSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("cc-window-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Only a path: nothing exists there until a test writes it.
        path = (dir / ".vesperwindow").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string path;
};

TEST_F(WindowSettingsFile, WrittenSettingsReadBackAndNoTemporaryFileStays) {
    // WriteWindowSettings reports success as 0.
    ASSERT_EQ(WriteWindowSettings(path.c_str(), kSample), 0);
    NxWindowSettings read;
    ASSERT_TRUE(ReadWindowSettings(path.c_str(), &read));
    EXPECT_EQ(read, kSample);
    // A second save over the first must replace it, and the read must see the new fullscreen
    // value.
    NxWindowSettings next = kSample;
    next.fullScreen = false;
    ASSERT_EQ(WriteWindowSettings(path.c_str(), next), 0);
    ASSERT_TRUE(ReadWindowSettings(path.c_str(), &read));
    EXPECT_EQ(read, next);
    // Exactly one entry, the settings file itself: a save leaves no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(WindowSettingsFile, MissingOversizedAndNonRegularFilesReadAsNothing) {
    // read keeps kSample through every refusal below, and the check after the FIFO proves that
    // none of them touched it.
    NxWindowSettings read = kSample;
    EXPECT_FALSE(ReadWindowSettings(path.c_str(), &read)) << "missing";
    // A valid text padded past the file's size limit is not this file.
    std::ofstream(path) << FormatWindowSettings(kSample) << std::string(2000, '\n');
    EXPECT_FALSE(ReadWindowSettings(path.c_str(), &read)) << "oversized";
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_FALSE(ReadWindowSettings(path.c_str(), &read)) << "a folder";
    fs::remove(path);
    // A plain blocking open of a FIFO with no writer would wait for one, so this read must refuse
    // without waiting or the test hangs.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(ReadWindowSettings(path.c_str(), &read)) << "a FIFO without a writer, refused at once";
    EXPECT_EQ(read, kSample);
    fs::remove(path);
    ASSERT_EQ(WriteWindowSettings(path.c_str(), kSample), 0) << "a save replaces whatever was there";
}

// The window is the largest whole multiple k of 640 by 480 that fits, centred with halves dropped.
// For 1920 by 1053 at y 27, k is 2 (1280 by 960), x = (1920 - 1280) / 2 = 320 and y = 27 + (1053 -
// 960) / 2 = 27 + 46 = 73; for 600 by 400, k stays 1, so x = (600 - 640) / 2 = -20.
TEST(FirstWindow, IsTheLargestMultipleOf640By480ThatFitsTheWorkArea) {
    struct Case {
        NxRect workArea, expected;
    } cases[] = {
        {{0, 0, 1920, 1080}, {320, 60, 1280, 960}},
        {{0, 27, 1920, 1053}, {320, 73, 1280, 960}},  // below a top panel
        {{0, 0, 1920, 959}, {640, 239, 640, 480}},    // one pixel short of twice
        {{0, 0, 2560, 1440}, {320, 0, 1920, 1440}},
        {{0, 0, 3840, 2160}, {640, 120, 2560, 1920}},
        {{1920, 0, 800, 600}, {2000, 60, 640, 480}},  // a primary monitor right of another
        {{0, 0, 600, 400}, {-20, -40, 640, 480}},     // never below 640 by 480 itself
    };
    for (const Case& c : cases) EXPECT_EQ(FirstWindow(c.workArea), c.expected) << c.workArea;
}

TEST(FitWindow, KeepsTheWindowWhollyOnTheMonitorsPresent) {
    // Three work areas: the primary, one to its right and one to its left whose top starts 56
    // pixels down.
    const NxRect primary{0, 0, 1920, 1080}, right{1920, 0, 1280, 1024}, left{-1280, 56, 1280, 968};
    const std::vector<NxRect> three{primary, right, left};
    // The frame sides are left, top, right and bottom: a 30-pixel title bar and 4-pixel borders.
    const NxFrameExtents none{}, frame{4, 30, 4, 4};
    struct Case {
        const char* what;
        NxRect window;
        NxFrameExtents frame;
        std::vector<NxRect> areas;
        NxRect expected;
    } cases[] = {
        {"inside the primary", {100, 200, 900, 700}, none, three, {100, 200, 900, 700}},
        {"inside the right monitor", {2000, 100, 1000, 800}, none, three, {2000, 100, 1000, 800}},
        {"inside the left monitor", {-1200, 100, 1000, 800}, none, three, {-1200, 100, 1000, 800}},
        {"off the right edge of the right one", {3000, 100, 800, 600}, none, three, {2400, 100, 800, 600}},
        {"more on the right than the primary", {1800, 100, 800, 600}, none, three, {1920, 100, 800, 600}},
        {"more on the primary than the right", {1500, 100, 800, 600}, none, three, {1120, 100, 800, 600}},
        {"on a monitor that is gone", {4000, 300, 900, 700}, none, three, {510, 190, 900, 700}},
        {"gone, with its frame", {4000, 300, 900, 700}, frame, three, {510, 203, 900, 700}},
        {"gone, larger than the primary", {-9000, -9000, 3000, 2000}, none, {primary}, {0, 0, 1920, 1080}},
        {"title bar above the top", {100, 0, 800, 600}, frame, three, {100, 30, 800, 600}},
        {"title bar under the left monitor's panel",
         {-1000, 60, 800, 600},
         frame,
         three,
         {-1000, 86, 800, 600}},
        {"larger than its monitor", {2000, 0, 1600, 1200}, frame, three, {1924, 30, 1272, 990}},
        {"no monitors known", {4000, 300, 900, 700}, none, {}, {4000, 300, 900, 700}},
    };
    for (const Case& c : cases) {
        NxRect fitted = FitWindow(c.window, c.frame, c.areas);
        EXPECT_EQ(fitted, c.expected) << c.what;
        // With no areas the window comes back unchanged and there is nothing to check it against.
        if (c.areas.empty()) continue;
        // The outer rectangle is the client grown by the frame, so a title bar pushed off screen
        // counts as not visible.
        NxRect outer{fitted.x - c.frame.left, fitted.y - c.frame.top,
                     fitted.width + c.frame.left + c.frame.right,
                     fitted.height + c.frame.top + c.frame.bottom};
        bool visible = false;
        // Each fitted window, frame included, must lie wholly on one monitor, not straddle two.
        for (const NxRect& a : c.areas) visible = visible || Inside(outer, a);
        EXPECT_TRUE(visible) << c.what << ": " << fitted << " with its frame lies on no one monitor";
    }
}

}  // namespace
