// Data paths, whole-file loads, decoded images and sounds, the saved state with its failure modes, and
// files that are not regular files (refused at once). Each test works in a scratch directory of its own,
// which is also the current directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>

#include "host/headless.h"
#include "host/padmappings.h"
#include "tests/support/child.h"

namespace {

namespace fs = std::filesystem;

// Gives an empty string when the file cannot be opened.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces any earlier content, so each write leaves exactly these bytes.
void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::current_path();
        // Naming the directory after the process id keeps runs in separate processes apart. The
        // remove_all first clears anything left by an earlier run that had the same id.
        scratch = fs::temp_directory_path() / ("cc-files-" + std::to_string(getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        fs::current_path(scratch);
    }
    void TearDown() override {
        // The current directory goes back first, so that later tests do not start inside a
        // directory that has just been deleted.
        fs::current_path(home);
        fs::remove_all(scratch);
    }
    // Files other than the saved state left in the scratch directory (a save's temporary file, say).
    std::vector<std::string> Strays() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(scratch)) {
            if (e.path().filename() != ".vesperstate") names.push_back(e.path().filename());
        }
        return names;
    }
    // Runs `read` on the FIFO `name` (made here): it must come back within five seconds. When it does
    // not, a writer is opened for a moment to release it, so that the failure does not hang the run.
    bool ReturnsAtOnce(const std::string& name, std::function<void()> read) {
        // Opening a writer lets a reader blocked on the FIFO carry on and then see end of file
        // once the writer closes. The result is false because the read only came back after that
        // help.
        EXPECT_EQ(mkfifo(name.c_str(), 0600), 0);
        auto done = std::async(std::launch::async, read);
        if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
        int writer = open(name.c_str(), O_WRONLY);
        close(writer);
        done.wait();
        return false;
    }
    fs::path home, scratch;
    NxHeadlessGame host;
};

TEST_F(FilesTest, EnginePathsResolveBesideTheExecutable) {
    // The engine roots are resolved against the directory of the running test binary.
    std::string exe = fs::read_symlink("/proc/self/exe").parent_path();
    struct Case {
        const char* path;
        std::string file;
    };
    // Only the data, internal and external roots map under that directory. An unknown root, or a
    // scheme without "//", maps to an empty path. Plain relative and absolute paths pass through
    // unchanged.
    for (const Case& c : {Case{"vesper://data/a.png", exe + "/data/a.png"},
                          Case{"vesper://internal/s.txt", exe + "/internal/s.txt"},
                          Case{"vesper://external/e/f.bin", exe + "/external/e/f.bin"},
                          Case{"vesper://other/x", ""}, Case{"vesper:data/a.png", ""}, Case{"vesper:", ""},
                          Case{"relative/b.txt", "relative/b.txt"}, Case{"/abs/c.txt", "/abs/c.txt"}}) {
        EXPECT_EQ(host.PathToFilePath(String(c.path)).ToUtf8(), c.file) << c.path;
    }
    // A path that maps to nothing opens nothing.
    EXPECT_EQ(host.OpenFile(String("vesper://other/x"), String("rb")), nullptr);
    NxGame plain;  // the platform-neutral host maps nothing
    EXPECT_EQ(plain.PathToFilePath(String("vesper://data/a.png")).ToUtf8(), "vesper://data/a.png");
}

TEST_F(FilesTest, LoadDataReadsWholeFilesOfAnySize) {
    // The sizes lie around 4096-byte boundaries, so a read done in chunks would show a lost or
    // repeated tail. Filling with i * 7 makes a shifted chunk differ from the expected bytes.
    for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{8192}, size_t{10000}}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
        WriteFile("blob.bin", bytes);
        int length = -1;
        int64_t outside = gc_ext_new_bytes.load();
        unsigned char* data = host.LoadData(String("blob.bin"), &length);
        ASSERT_NE(data, nullptr) << size;
        EXPECT_EQ(length, static_cast<int>(size));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), bytes);
        // The counter must grow by exactly the file's size for each load. The buffer is given back
        // with std::free.
        EXPECT_EQ(gc_ext_new_bytes.load() - outside, static_cast<int64_t>(size))
            << "reported as outside memory";
        std::free(data);
    }
    int length = 77;
    // On failure the length is left as it was, here 77.
    EXPECT_EQ(host.LoadData(String("missing.bin"), &length), nullptr);
    EXPECT_EQ(length, 77);
    EXPECT_EQ(host.LoadString(String("missing.txt")).Length(), 0);
    // The leading UTF-8 byte-order mark is dropped and the rest is decoded as UTF-8.
    WriteFile("text.txt",
              "\xEF\xBB\xBF"
              "caf\xC3\xA9");
    EXPECT_EQ(host.LoadString(String("text.txt")), String(u"caf\u00e9"));
}

TEST_F(FilesTest, ImagesDecodeWithTheirOwnChannelsAndBrokenOnesGiveNothing) {
    // Pixels are 3 wide and 2 high, with 4 bytes each and 12 bytes per row. One of them is
    // transparent, which shows that alpha comes back as stored.
    const unsigned char rgba[2 * 3 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0,  255, 0,
                                           1,   2, 3, 4,   5, 6,   7, 8,   9, 10, 11,  12};
    ASSERT_TRUE(stbi_write_png("pic.png", 3, 2, 4, rgba, 3 * 4));
    const unsigned char grey[4] = {0, 64, 128, 255};
    ASSERT_TRUE(stbi_write_png("grey.png", 2, 2, 1, grey, 2));
    int w = 0, h = 0, d = 0;
    int64_t outside = gc_ext_new_bytes.load();
    unsigned char* pixels = host.LoadImageData(String("pic.png"), &w, &h, &d);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(d, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pixels), sizeof rgba),
              std::string(reinterpret_cast<const char*>(rgba), sizeof rgba));
    // The 24 reported bytes are 3 x 2 pixels x 4 channels.
    EXPECT_EQ(gc_ext_new_bytes.load() - outside, 24);
    std::free(pixels);
    pixels = host.LoadImageData(String("grey.png"), &w, &h, &d);
    ASSERT_NE(pixels, nullptr);
    // A one-channel file decodes to one channel, not widened to four.
    EXPECT_EQ(d, 1);
    std::free(pixels);

    std::string png = ReadFile("pic.png");
    // These are an empty file, text, a PNG cut in half and a PNG signature followed by 0xFF bytes.
    // Each must give nullptr.
    for (const std::string& broken :
         {std::string(), std::string("not a picture"), png.substr(0, png.size() / 2),
          png.substr(0, 8) + std::string(64, '\xFF')}) {
        WriteFile("broken.png", broken);
        EXPECT_EQ(host.LoadImageData(String("broken.png"), &w, &h, &d), nullptr);
    }
    EXPECT_EQ(host.LoadImageData(String("missing.png"), &w, &h, &d), nullptr);
}

TEST_F(FilesTest, ImagesWithoutPixelsAreRefused) {
    // Each header gives a zero width, a zero height or both, followed by bytes that could pass for
    // pixels. The counter staying unchanged shows that no memory was reported for them.
    for (const char* header : {"P5 0 4 255\n", "P5 4 0 255\n", "P6 0 0 255\n"}) {
        WriteFile("empty.pgm", std::string(header) + "abcdefgh");
        int w = -1, h = -1, d = -1;
        int64_t outside = gc_ext_new_bytes.load();
        EXPECT_EQ(host.LoadImageData(String("empty.pgm"), &w, &h, &d), nullptr) << header;
        EXPECT_EQ(gc_ext_new_bytes.load(), outside);
    }
}

TEST_F(FilesTest, ImagesLargerThanTheLimitsAreRefusedBeforeDecoding) {
    // The pixel budget: a grey picture of 4096 x 4096 loads, one row more does not.
    std::vector<unsigned char> grey(size_t{4096} * 4097, 9);
    ASSERT_TRUE(stbi_write_png("budget.png", 4096, 4096, 1, grey.data(), 4096));
    ASSERT_TRUE(stbi_write_png("over.png", 4096, 4097, 1, grey.data(), 4096));
    int w = 0, h = 0, d = 0;
    unsigned char* pixels = host.LoadImageData(String("budget.png"), &w, &h, &d);
    ASSERT_NE(pixels, nullptr);
    // The last byte of the 4096 x 4096 picture is checked, so it arrives whole.
    EXPECT_EQ(pixels[size_t{4096} * 4096 - 1], 9);
    std::free(pixels);
    int64_t outside = gc_ext_new_bytes.load();
    EXPECT_EQ(host.LoadImageData(String("over.png"), &w, &h, &d), nullptr);
    // The counter is unchanged for the picture one row over, so it was refused before any memory
    // was reported.
    EXPECT_EQ(gc_ext_new_bytes.load(), outside);

    // The texture limit of the current context, in either direction.
    host.maxTextureSize = 16;
    struct Case {
        int w, h;
        bool loads;
    };
    for (const Case& c : {Case{16, 16, true}, Case{17, 1, false}, Case{1, 17, false}}) {
        ASSERT_TRUE(stbi_write_png("pic.png", c.w, c.h, 1, grey.data(), c.w));
        pixels = host.LoadImageData(String("pic.png"), &w, &h, &d);
        EXPECT_EQ(pixels != nullptr, c.loads) << c.w << "x" << c.h;
        std::free(pixels);
    }
}

// The buffer holds length x channels x format bytes: 10 x 2 x 2 = 40.
unsigned char* FakeWav(std::FILE*, int* length, int* channels, int* format, int* hertz) {
    *length = 10, *channels = 2, *format = 2, *hertz = 44100;
    return static_cast<unsigned char*>(std::calloc(40, 1));
}

// 5 x 1 x 2 = 10 bytes, the amount the counter must grow by for the Ogg load.
unsigned char* FakeOgg(std::FILE*, int* length, int* channels, int* format, int* hertz) {
    *length = 5, *channels = 1, *format = 2, *hertz = 22050;
    return static_cast<unsigned char*>(std::calloc(10, 1));
}

TEST_F(FilesTest, SoundsGoToTheDecoderOfTheirExtensionWhateverItsCase) {
    WriteFile("MUSIC.OGG", "x");
    WriteFile("hit.Wav", "x");
    WriteFile("tune.mp3", "x");
    int length = 0, channels = 0, format = 0, hertz = 0;
    EXPECT_EQ(host.LoadAudioData(String("hit.Wav"), &length, &channels, &format, &hertz), nullptr)
        << "no decoder installed yet";
    // The loaders are a global, so the test restores them at its end for the tests after it.
    NxAudioLoaders saved = nxAudioLoaders;
    // The WAV decoder comes first and the Ogg decoder second. The suffixes .OGG and .Wav still
    // reach them, so the extension's case does not matter. No decoder takes .mp3.
    nxAudioLoaders = {FakeWav, FakeOgg};
    int64_t outside = gc_ext_new_bytes.load();
    unsigned char* samples = host.LoadAudioData(String("MUSIC.OGG"), &length, &channels, &format, &hertz);
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(hertz, 22050);
    EXPECT_EQ(gc_ext_new_bytes.load() - outside, 10);
    std::free(samples);
    samples = host.LoadAudioData(String("hit.Wav"), &length, &channels, &format, &hertz);
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(hertz, 44100);
    std::free(samples);
    EXPECT_EQ(host.LoadAudioData(String("tune.mp3"), &length, &channels, &format, &hertz), nullptr);
    EXPECT_EQ(host.LoadAudioData(String("missing.wav"), &length, &channels, &format, &hertz), nullptr);
    nxAudioLoaders = saved;
}

TEST_F(FilesTest, TheSavedStateRoundTrips) {
    EXPECT_EQ(host.LoadState().Length(), 0) << "no file yet";
    struct Case {
        String text;
        std::string bytes;
    };
    // The state is 200 KiB with a '|' every 97 characters.
    std::string big(200 * 1024, 'q');
    for (size_t i = 0; i < big.size(); i += 97) big[i] = '|';
    // An empty text saves as an empty file and loads back empty. Text is stored as UTF-8 with no
    // byte-order mark.
    for (const Case& c : {Case{String(), ""}, Case{String(u"\u00e9"), "\xC3\xA9"},
                          Case{String(big.c_str()), big}, Case{String(u"a|b\u20ac|"), "a|b\xE2\x82\xAC|"}}) {
        ASSERT_EQ(host.SaveState(c.text), 0);
        EXPECT_EQ(ReadFile(".vesperstate"), c.bytes);
        EXPECT_EQ(host.LoadState(), c.text);
        // After each save, only the saved state is left in the directory.
        EXPECT_TRUE(Strays().empty());
    }
}

TEST_F(FilesTest, DamagedSavedStatesLoadByTheFallbackRules) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    // A lone 0xE9 is not UTF-8, so it loads as the single character U+00E9. FF FE starts UTF-16LE:
    // "ab" is read and the odd trailing byte is dropped. "ok" followed by a cut-off sequence loads
    // every byte as its own character. An inner NUL byte is kept.
    for (const Case& c :
         {Case{"\xE9", u"\u00e9"},
          Case{std::string("\xFF\xFE"
                           "a\0b\0c",
                           7),
               u"ab"},
          Case{"ok\xC3", u"ok\u00c3"}, Case{std::string("a\0b", 3), std::u16string(u"a\0b", 3)}}) {
        WriteFile(".vesperstate", c.bytes);
        String expected(c.text.data(), static_cast<int>(c.text.size()));
        // Comparing the UTF-8 forms keeps the inner NUL and shows it in a failure message.
        EXPECT_EQ(host.LoadState().ToUtf8(), expected.ToUtf8());
    }
    fs::remove(".vesperstate");
    // A directory where the state should be loads as no state.
    fs::create_directory(".vesperstate");  // not even a file
    EXPECT_EQ(host.LoadState().Length(), 0);
}

TEST_F(FilesTest, AnImplausiblyLargeSavedStateLoadsAsNoneAndIsKept) {
    // The limit is 16 MiB. The file is one byte over it.
    constexpr uintmax_t kLimit = 16 << 20;
    { std::ofstream(".vesperstate", std::ios::binary) << "a|b|c"; }
    fs::resize_file(".vesperstate", kLimit + 1);  // sparse: costs no disk
    auto written = fs::last_write_time(".vesperstate");
    EXPECT_EQ(host.LoadState().Length(), 0);
    // The size, write time and first bytes are unchanged, so loading neither truncates nor
    // rewrites the file.
    EXPECT_EQ(fs::file_size(".vesperstate"), kLimit + 1);
    EXPECT_EQ(fs::last_write_time(".vesperstate"), written);
    EXPECT_EQ(ReadFile(".vesperstate").substr(0, 5), "a|b|c");
    EXPECT_TRUE(Strays().empty());
}

TEST_F(FilesTest, ASaveThatCannotBeWrittenLeavesTheOldStateWhole) {
    ASSERT_EQ(host.SaveState(String("settings|scores")), 0);
    std::string huge(64 * 1024, 'z');
    // The signal is ignored, so passing the 1 KiB file-size limit makes the write fail instead of
    // ending the process. The limit is set only inside RunChild's function, and what that function
    // prints comes back in out.
    ChildResult full = RunChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, 1024};  // the disk is full after a kilobyte
        setrlimit(RLIMIT_FSIZE, &limit);
        std::printf("%d", host.SaveState(String(huge.c_str())));
    });
    // A write that fails partway gives -2. The earlier state still loads in full.
    EXPECT_EQ(full.out, "-2");
    EXPECT_EQ(host.LoadState(), String("settings|scores"));
    EXPECT_TRUE(Strays().empty()) << "the temporary file is removed";

    ChildResult nowhere = RunChild([&] {
        // A directory where no file can be created gives -1, and again the old state stays.
        fs::current_path("/proc/self");  // a directory where no file can be made
        std::printf("%d", host.SaveState(String("x")));
    });
    EXPECT_EQ(nowhere.out, "-1");
    EXPECT_EQ(host.LoadState(), String("settings|scores"));
}

}  // namespace

// Files the game reads that are not regular files (a FIFO without a writer, a folder) are refused at once.
TEST_F(FilesTest, AFifoSavedStateLoadsAsNone) {
    // The result starts as a non-empty text, so an empty one shows that LoadState returned and
    // assigned.
    String state(u"unset");
    EXPECT_TRUE(ReturnsAtOnce(".vesperstate", [&] { state = host.LoadState(); }));
    EXPECT_EQ(state.Length(), 0);
    // Saving replaces the FIFO with a regular file that loads back.
    EXPECT_EQ(host.SaveState(String("settings")), 0) << "a save replaces it";
    EXPECT_EQ(host.LoadState(), String("settings"));
}

TEST_F(FilesTest, DataFilesThatAreFifosOrFoldersAreNotOpened) {
    // The result starts as a non-null value, so nullptr shows that OpenFile returned and assigned.
    std::FILE* f = reinterpret_cast<std::FILE*>(1);
    EXPECT_TRUE(ReturnsAtOnce("level.txt", [&] { f = host.OpenFile(String("level.txt"), String("rb")); }));
    EXPECT_EQ(f, nullptr);
    String text(u"unset");
    EXPECT_TRUE(ReturnsAtOnce("names.txt", [&] { text = host.LoadString(String("names.txt")); }));
    EXPECT_EQ(text.Length(), 0);
    fs::create_directory("folder");
    EXPECT_EQ(host.OpenFile(String("folder"), String("rb")), nullptr);
    int length = -1;
    EXPECT_EQ(host.LoadData(String("folder"), &length), nullptr);
}

TEST_F(FilesTest, AFifoPadMappingFileIsSkipped) {
    NxPadMappings mappings;
    // The result starts as true, so false shows that ReadFile returned and refused the FIFO,
    // adding no mapping.
    bool read = true;
    EXPECT_TRUE(
        ReturnsAtOnce("gamecontrollerdb.txt", [&] { read = mappings.ReadFile("gamecontrollerdb.txt"); }));
    EXPECT_FALSE(read);
    EXPECT_EQ(mappings.Size(), 0u);
}
