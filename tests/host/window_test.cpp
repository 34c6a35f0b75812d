// The GLFW host on a real window (under Xvfb in the test run): placement, re-creation, keys and the
// mouse sent through the X server's test extension, and the close box.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/glfwgame.h"
#include "tests/host/recorder.h"
#include "tests/support/xclose.h"
#include "tests/support/xserver.h"

namespace {

// Each test gets a fresh NxGlfwGame with a Recorder as its delegate and a 640 by 480 window. Input
// is injected through xdotool, and UpdateEvents is pumped until the recorder shows the expected
// calls.
class WindowTest : public ::testing::Test {
protected:
    // Input goes to whichever window has the focus: these tests have an X server of their own.
    static void SetUpTestSuite() {
        server = new ScopedXServer;
        ASSERT_TRUE(server->Running()) << "Xvfb did not start";
        // GLFW is initialised once per suite, before any host exists, and terminated after the
        // last host is deleted.
        ASSERT_TRUE(glfwInit());
    }
    static void TearDownTestSuite() {
        glfwTerminate();
        delete server;
    }
    static inline ScopedXServer* server = nullptr;

    void SetUp() override {
        host = new NxGlfwGame;
        recorder = new Recorder;
        host->SetDelegate(recorder);
        host->SetDeviceWindow(640, 480, 6);
        host->StartGame();
        window = NxGlfwGame::GetGLFWwindow();
        glfwFocusWindow(window);
        // The short pump lets the window settle and take focus. The calls it produced are then
        // cleared, so each test sees only its own events.
        Pump([] { return false; }, 0.2);
        recorder->calls.clear();
    }
    void TearDown() override { delete host; }

    // Processes window events until `done` holds or `seconds` pass.
    template <class Done>
    bool Pump(Done done, double seconds = 3.0) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            host->UpdateEvents();
            // The check runs after each UpdateEvents. A last check at the deadline counts a
            // condition that became true during the final sleep.
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    std::vector<std::string> InputEvents() {
        std::vector<std::string> events;
        for (const auto& c : recorder->calls) {
            // rfind with position 0 only matches at the start, so this keeps calls that begin with
            // "key" or "mouse".
            if (c.rfind("key", 0) == 0 || c.rfind("mouse", 0) == 0) events.push_back(c);
        }
        return events;
    }

    static void Xdotool(const std::string& args) {
        // A failing ASSERT here returns only from this helper; the calling test goes on.
        ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
    }

    NxGlfwGame* host = nullptr;
    Recorder* recorder = nullptr;
    GLFWwindow* window = nullptr;
};

TEST_F(WindowTest, TheFirstWindowIsCentredOnTheDesktop) {
    const GLFWvidmode* desktop = glfwGetVideoMode(glfwGetPrimaryMonitor());
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // The window is centred: on a 1024 by 768 desktop it would sit at 192, 144.
    EXPECT_EQ(x, (desktop->width - 640) / 2);
    EXPECT_EQ(y, (desktop->height - 480) / 2);
    EXPECT_EQ(host->desktopVideoMode.width, desktop->width);
    EXPECT_EQ(host->GetDesktopMode()->height, desktop->height);
    EXPECT_GE(host->GetDisplayModes().Length(), 1);
    EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_RESIZABLE), GLFW_TRUE);
    EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_DECORATED), GLFW_TRUE);
    EXPECT_NE(glfwGetCurrentContext(), nullptr);
}

TEST_F(WindowTest, KeysArriveTranslatedWithTheirCharacters) {
    Xdotool("key --delay 30 Right a KP_Enter shift+b");
    // Event 1 is the press, 3 the character and 2 the release. Right gives 39 and the character
    // 65575, while a gives 65 and the character 97. Keypad enter is not translated, so it sends
    // nothing. Shift is 16, and b pressed with shift types 66.
    std::vector<std::string> expected = {"key 1 39", "key 3 65575", "key 2 39", "key 1 65", "key 3 97", "key 2 65",
                                         "key 1 16", "key 1 66",    "key 3 66", "key 2 16", "key 2 66"};  // xdotool lets go of shift first
    EXPECT_TRUE(Pump([&] { return InputEvents().size() >= expected.size(); }));
    Pump([] { return false; }, 0.1);  // nothing more may come (keypad enter yields nothing)
    EXPECT_EQ(InputEvents(), expected);
}

TEST_F(WindowTest, TheMouseReportsWindowCoordinates) {
    int x = 0, y = 0;
    glfwGetWindowPos(window, &x, &y);
    // The pointer is placed 100 by 50 from the window's origin in screen coordinates, so it must
    // read as 100,50 in window coordinates.
    Xdotool("mousemove " + std::to_string(x + 100) + " " + std::to_string(y + 50) + " click 1");
    EXPECT_TRUE(Pump([&] {
        auto events = InputEvents();
        return !events.empty() && events.back() == "mouse 5 0 100,50";
    }));
    auto events = InputEvents();
    ASSERT_GE(events.size(), 3u);
    // The click arrives as an event 6 with data -1, then 4 and 5 with button 0.
    EXPECT_EQ(events[events.size() - 3], "mouse 6 -1 100,50");
    EXPECT_EQ(events[events.size() - 2], "mouse 4 0 100,50");
}

TEST_F(WindowTest, TheCloseBoxSendsTheCloseKeyAndKeepsTheWindowOpen) {
    std::string id;
    // The window is found by its title, and the first line xdotool prints is parsed as the window
    // id.
    if (FILE* p = popen("xdotool search --name 'Crate Crawl'", "r")) {
        char line[64];
        if (fgets(line, sizeof line, p)) id = line;
        pclose(p);
    }
    ASSERT_FALSE(id.empty());
    CloseWindow(std::stoul(id));
    EXPECT_TRUE(Pump([&] { return InputEvents().size() >= 2; }));
    // The close box arrives as a press and a release of key 432, and the window is not flagged to
    // close.
    EXPECT_EQ(InputEvents(), (std::vector<std::string>{"key 1 432", "key 2 432"}));
    EXPECT_FALSE(glfwWindowShouldClose(window));
}

TEST_F(WindowTest, ANewWindowMakesANewContextAndReleasesHeldKeys) {
    Xdotool("keydown Left");
    EXPECT_TRUE(Pump([&] { return !InputEvents().empty(); }));
    recorder->calls.clear();
    int seq = glfwGraphicsSeq;
    const GLFWvidmode* desktop = glfwGetVideoMode(glfwGetPrimaryMonitor());
    using namespace NxWindowFlag;
    // The host has only one monitor here, so the SecondMonitor request must fall back to the
    // primary monitor.
    host->SetDeviceWindow(desktop->width, desktop->height, FullScreen | SecondMonitor);  // one monitor here
    Xdotool("keyup Left");
    // No events are pumped after the keyup, so the release of Left (37) recorded here comes from
    // the re-creation itself.
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"key 2 37"});
    // Each new window brings a new graphics context, so the sequence number must rise by exactly
    // one.
    EXPECT_EQ(glfwGraphicsSeq, seq + 1);
    window = NxGlfwGame::GetGLFWwindow();
    EXPECT_EQ(glfwGetWindowMonitor(window), glfwGetPrimaryMonitor());
    EXPECT_EQ(host->GetDeviceWidth(), desktop->width);
    EXPECT_FALSE(host->windowHadFocus);
}

}  // namespace
