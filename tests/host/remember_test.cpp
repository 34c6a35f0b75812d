// The player's window on the real desktop host, across launches of a program that keeps it (as the game
// does), on a private 1920 by 1080 X server: the first window of a new player, a moved and resized
// window, full screen and the way back to the window the player had, and kept windows that no longer
// fit the screen. Each launch starts from what the one before left in the data directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/host/xwindows.h"
#include "tests/support/xclose.h"
#include "tests/support/xserver.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kTitle = "Crate Crawl";

bool WaitFor(const std::function<bool()>& done, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One run of the probe in the data directory, its standard output in stdout.txt there.
class Launch {
public:
    explicit Launch(const fs::path& dir) : dir(dir) {
        fs::remove(dir / "stdout.txt");
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            int log = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, STDOUT_FILENO);
            execl(WINDOW_PROBE, WINDOW_PROBE, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Launch() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // The window once it shows with the given size (any size when 0), or an empty area.
    XWindowArea Window(int width = 0, int height = 0) {
        XWindowArea area;
        WaitFor([&] {
            return FindXWindow(kTitle, &area) &&
                   (width == 0 || (area.width == width && area.height == height));
        });
        return area;
    }
    void Key(const char* key) {
        XWindowArea area = Window();
        std::string command = "xdotool windowfocus --sync " + std::to_string(area.id) + " key " + key;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Clicks the close box and returns the exit code (-1 when the program did not end by itself).
    int Close() {
        CloseWindow(Window().id);
        int status = 0;
        if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; })) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // What the program printed, once it printed something (the window shows before the program starts).
    std::string Output() {
        std::string out;
        WaitFor([&] { return !(out = ReadFile(dir / "stdout.txt")).empty(); });
        return out;
    }

private:
    fs::path dir;
    pid_t pid = -1;
};

void ExpectArea(const XWindowArea& area, int x, int y, int width, int height, const char* what) {
    EXPECT_EQ(area.x, x) << what;
    EXPECT_EQ(area.y, y) << what;
    EXPECT_EQ(area.width, width) << what;
    EXPECT_EQ(area.height, height) << what;
}

class RememberTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new ScopedXServer(1920, 1080); }
    static void TearDownTestSuite() { delete server; }
    void SetUp() override {
        ASSERT_TRUE(server->Running()) << "Xvfb did not start";
        dir = fs::temp_directory_path() / ("cc-remember-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    static inline ScopedXServer* server = nullptr;
    fs::path dir;
};

TEST_F(RememberTest, TheWindowComesBackAsThePlayerLeftIt) {
    {
        Launch first(dir);
        ExpectArea(first.Window(1280, 960), 320, 60, 1280, 960, "a new player's window, centred");
        MoveResizeXWindow(first.Window().id, 100, 50, 900, 700);
        ASSERT_TRUE(WaitFor([&] {
            XWindowArea a = first.Window();
            return a.x == 100 && a.width == 900;
        }));
        EXPECT_EQ(first.Close(), 0);
        EXPECT_EQ(first.Output(), "started 1280x960\n");
    }
    {
        Launch second(dir);
        ExpectArea(second.Window(900, 700), 100, 50, 900, 700, "moved and resized");
        EXPECT_EQ(second.Output(), "started 900x700\n");
        second.Key("F11");
        ExpectArea(second.Window(1920, 1080), 0, 0, 1920, 1080, "switched to full screen");
        EXPECT_EQ(second.Close(), 0);
    }
    {
        Launch third(dir);
        ExpectArea(third.Window(1920, 1080), 0, 0, 1920, 1080, "full screen again");
        EXPECT_EQ(third.Output(), "started 1920x1080\n");
        third.Key("F11");
        ExpectArea(third.Window(900, 700), 100, 50, 900, 700, "out of full screen: the window before it");
        EXPECT_EQ(third.Close(), 0);
    }
    Launch fourth(dir);
    ExpectArea(fourth.Window(900, 700), 100, 50, 900, 700, "what the player chose last");
}

TEST_F(RememberTest, KeptWindowsThatDoNotFitTheScreenComeBackWhollyOnIt) {
    struct Case {
        const char* what;
        std::string file;
        int x, y, width, height;
    } cases[] = {
        {"left on a monitor that is gone",
         "vesper-window 1\nwindow 4000 1500 900 700\nframe 0 0 0 0\nfullscreen 0\n", 510, 190, 900, 700},
        {"hanging off the bottom right",
         "vesper-window 1\nwindow 1500 900 800 600\nframe 0 0 0 0\nfullscreen 0\n", 1120, 480, 800, 600},
        {"larger than the screen", "vesper-window 1\nwindow 0 0 2560 1440\nframe 0 0 0 0\nfullscreen 0\n", 0,
         0, 1920, 1080},
        {"a damaged file, as a new player", "vesper-window 1\nwindow 0 0 2560\n", 320, 60, 1280, 960},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / ".vesperwindow") << c.file;
        Launch launch(dir);
        ExpectArea(launch.Window(c.width, c.height), c.x, c.y, c.width, c.height, c.what);
        EXPECT_EQ(launch.Close(), 0) << c.what;
    }
}

}  // namespace
