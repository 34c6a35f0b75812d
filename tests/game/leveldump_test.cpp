// leveldump as a person runs it: it makes the folder it is told to write into, writes the five grids,
// and fails with a message (not a crash) where the folder cannot be made.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

int RunLevelDump(const std::string& args, const fs::path& log) {
    int status = std::system((std::string(LEVELDUMP_EXE) + " " + args + " 2>" + log.string()).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LevelDump, MakesItsFolderAndWritesEveryStep) {
    fs::path scratch = fs::path(testing::TempDir()) / "leveldump-test";
    fs::remove_all(scratch);
    fs::path dir = scratch / "not" / "there" / "yet";
    ASSERT_EQ(RunLevelDump("1234 " + dir.string(), scratch.parent_path() / "leveldump.log"), 0)
        << Read(scratch.parent_path() / "leveldump.log");
    for (int step = 0; step <= 4; ++step) {
        fs::path file = dir / (std::to_string(step) + ".f32");
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(fs::file_size(file), 5500000u * 4) << file;
    }

    std::ofstream(scratch / "plain-file") << "x";
    fs::path log = scratch / "refused.log";
    EXPECT_EQ(RunLevelDump("1234 " + (scratch / "plain-file" / "dir").string(), log), 1);
    EXPECT_NE(Read(log).find("leveldump: cannot make"), std::string::npos) << Read(log);
    fs::remove_all(scratch);
}

}  // namespace
