// Files the game reads that are not regular files (a FIFO without a writer, a folder) are refused at
// once, and a player's pad mappings are read into a table by GUID. Each test works in a scratch
// directory of its own, which is also the current directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "host/headless.h"
#include "host/padmappings.h"

namespace {

namespace fs = std::filesystem;

class SpecialFiles : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::current_path();
        scratch = fs::temp_directory_path() / ("cc-special-" + std::to_string(getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        fs::current_path(scratch);
    }
    void TearDown() override {
        fs::current_path(home);
        fs::remove_all(scratch);
    }
    // Runs `read` on the FIFO `name` (made here): it must come back within five seconds. When it does
    // not, a writer is opened for a moment to release it, so that the failure does not hang the run.
    bool ReturnsAtOnce(const std::string& name, std::function<void()> read) {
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

}  // namespace

TEST_F(SpecialFiles, AFifoSavedStateLoadsAsNone) {
    String state(u"unset");
    EXPECT_TRUE(ReturnsAtOnce(".vesperstate", [&] { state = host.LoadState(); }));
    EXPECT_EQ(state.Length(), 0);
    EXPECT_EQ(host.SaveState(String("settings")), 0) << "a save replaces it";
    EXPECT_EQ(host.LoadState(), String("settings"));
}

TEST_F(SpecialFiles, DataFilesThatAreFifosOrFoldersAreNotOpened) {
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

TEST_F(SpecialFiles, AFifoPadMappingFileIsSkipped) {
    NxPadMappings mappings;
    bool read = true;
    EXPECT_TRUE(
        ReturnsAtOnce("gamecontrollerdb.txt", [&] { read = mappings.ReadFile("gamecontrollerdb.txt"); }));
    EXPECT_FALSE(read);
    EXPECT_EQ(mappings.Size(), 0u);
}

TEST(PadMappings, LinesByGuidForThisPlatform) {
    const std::string a = "03000000de280000ff11000001000000", b = "030000005e0400008e02000010010000";
    NxPadMappings mappings;
    mappings.Read("# a comment\n\n" + a + ",First,a:b0,platform:Linux,\r\n" +  //
                  a + ",Windows only,a:b1,platform:Windows,\n" +               // another platform: left out
                  b + ",Pad B,a:b0,b:b1,\n" +                                  // no platform: every one
                  "0300000this-is-no-guid0000000000,Broken,a:b0,\n" +          //
                  "03000000de280000ff1100000100000,Short,a:b0,\n" +            // 31 digits
                  "03000000de280000ff11000001000000\n" +                       // a GUID alone
                  b + ",Pad B again,a:b2,platform:Linux,");                    // the later line wins
    EXPECT_EQ(mappings.Size(), 2u);
    ASSERT_NE(mappings.Find(a), nullptr);
    EXPECT_EQ(*mappings.Find(a), a + ",First,a:b0,platform:Linux,");
    ASSERT_NE(mappings.Find("030000005E0400008E02000010010000"), nullptr) << "any case";
    EXPECT_EQ(*mappings.Find(b), b + ",Pad B again,a:b2,platform:Linux,");
    EXPECT_EQ(mappings.Find("00000000000000000000000000000000"), nullptr);

    NxPadMappings binary;
    binary.Read(std::string(a + ",First,a:b0,\n\0", a.size() + 13));
    EXPECT_EQ(binary.Size(), 0u) << "text with a zero byte is no mapping file";
}
