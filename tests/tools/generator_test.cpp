// The generator under bad conditions: missing or broken font files and unwritable folders are
// reported as failures, never crashes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/datawriter.h"
#include "tools/generators.h"
#include "tools/truetype.h"

namespace {

// Gives each test its own empty folder under the system temporary directory, deleting whatever an
// earlier run left there, so no result depends on a previous run.
std::filesystem::path TempDir(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / (std::string("mkdata-test-") + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Three ways to fail: a path that was never created, a file holding text instead of font data, and
// a zero-length file. Each must report itself invalid and yield empty glyphs, empty text and a
// zero cap height.
TEST(TrueTypeFont, MissingOrBrokenFilesDrawNothing) {
    auto dir = TempDir("font");
    std::ofstream(dir / "broken.ttf") << "this is not a font";
    // The stream is built and dropped at once, which leaves a file with no contents.
    std::ofstream(dir / "empty.ttf");
    for (const char* name : {"missing.ttf", "broken.ttf", "empty.ttf"}) {
        mkdata::TrueTypeFont face((dir / name).string());
        EXPECT_FALSE(face.Valid()) << name;
        EXPECT_EQ(face.Glyph('A', 32).mask.Width(), 0) << name;
        EXPECT_EQ(face.Text("Crate", 32).Width(), 0) << name;
        EXPECT_EQ(face.CapHeight(32), 0) << name;
    }
}

// Neither font path exists, so both generators must give up. The test expects a failure to be
// recorded, no file to be counted as written, and bandwidth.png to be absent afterwards.
TEST(Generators, MissingFontsAreReportedAndNothingHalfMadeIsWritten) {
    auto dir = TempDir("nofont");
    mkdata::DataWriter out(dir.string());
    mkdata::FontFiles fonts{(dir / "none.ttf").string(), (dir / "none-either.ttf").string()};
    mkdata::MakeFonts(out, fonts);
    mkdata::MakeArtwork(out, fonts);
    EXPECT_FALSE(out.Ok());
    EXPECT_EQ(out.FilesWritten(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "common/bandwidth.png"));
}

TEST(DataWriter, UnwritablePlacesAreFailuresNotCrashes) {
    auto dir = TempDir("blocked");
    std::ofstream(dir / "file") << "x";  // a file where a folder would have to be
    // The writer's root is a plain file, so the folder "a" and the file "c.wav" cannot be made
    // under it. Exactly one failure is expected from each of the two calls.
    mkdata::DataWriter out((dir / "file").string());
    mkdata::Sheet sheet(4, 4, 1, 1);
    out.Picture("a/b.png", sheet);
    out.Bytes("c.wav", {1, 2, 3});
    EXPECT_FALSE(out.Ok());
    EXPECT_EQ(out.Failures().size(), 2u);
    EXPECT_EQ(out.FilesWritten(), 0);
}

}  // namespace
