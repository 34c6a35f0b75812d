// The application lifecycle on the headless host: hook order, resize notification, the close and back
// keys, display modes, the single-App rule, and drawing outside OnRender.
#include "tests/lumen/harness.h"
#include "tests/support/child.h"

namespace {

using namespace lumen;
using App = LumenTest;

TEST_F(App, HooksRunInTheirOrderAroundTheDevices) {
    // The update hook checks that the input device exists by the time it runs.
    app->onUpdate = [] { EXPECT_NE(input::device.get(), nullptr); };
    host.Start();
    // Start runs OnCreate alone; render and update begin only with the loops.
    ASSERT_EQ(app->hooks, std::vector<std::string>{"create"});
    EXPECT_NE(graphics::device.get(), nullptr);
    EXPECT_NE(audio::device.get(), nullptr);
    EXPECT_EQ(app::DeviceWidth(), 640) << "validated before OnCreate";
    host.RunLoops(2);
    // Each loop renders before it updates.
    EXPECT_EQ(app->hooks, (std::vector<std::string>{"create", "render", "update", "render", "update"}));
    host.SetFocus(false);
    host.RunLoops(1);
    host.SetFocus(true);
    host.RunLoops(1);
    // The two focus changes show up as suspend, then resume, each followed by exactly one other
    // hook.
    EXPECT_EQ(app->hooks[app->hooks.size() - 4], "suspend");
    EXPECT_EQ(app->hooks[app->hooks.size() - 2], "resume");
}

// A resize made by the host is seen in the events step between render and update, once; a size the
// game sets itself is known at once and raises no OnResize.
TEST_F(App, AResizeIsNoticedOnceAtTheNextUpdateOrRender) {
    host.Start();
    host.Resize(800, 600);
    app->hooks.clear();
    host.RunLoops(1);  // render, events (the resize), update
    EXPECT_EQ(app->hooks, (std::vector<std::string>{"render", "resize", "update"}));
    EXPECT_EQ(app::DeviceWidth(), 800);
    app->hooks.clear();
    host.RunLoops(1);
    EXPECT_EQ(app->hooks, (std::vector<std::string>{"render", "update"})) << "once";
    app::SetDeviceWindow(1024, 768, 6);
    EXPECT_EQ(app::DeviceHeight(), 768) << "the game's own change is known at once";
    app->hooks.clear();
    host.RunLoops(1);
    EXPECT_EQ(app->hooks, (std::vector<std::string>{"render", "update"})) << "and causes no OnResize";
}

// A key hit counts on the first update after the press and is cleared after it, while KeyDown
// holds because no release came.
TEST_F(App, KeyHitsAreSeenByTheUpdateAndClearedAfterIt) {
    std::vector<int> hits;
    app->onUpdate = [&] { hits.push_back(input::KeyHit(65)); };
    host.Start();
    host.PressKey(65);
    host.RunLoops(2);
    EXPECT_EQ(hits, (std::vector<int>{1, 0}));
    EXPECT_TRUE(input::KeyDown(65));
}

TEST_F(App, TheCloseBoxEndsTheProgramUnlessOnCloseIsOverridden) {
    // The default close ends the program, so it runs in a child: exit code 0 and empty output show
    // that the Print was never reached.
    ChildResult ended = RunChild([&] {
        host.Start();
        host.ClickClose();
        host.RunLoops(1);
        Print(String("still running"));
    });
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(ended.out, "");

    int closes = 0;
    app->onClose = [&] { ++closes; };
    host.Start();
    host.ClickClose();
    // Queue runs the back key from inside a loop, where the second OnClose must come from.
    host.Queue([&] { host.KeyEvent(NxGameEvent::KeyDown, NxKey::Back); });
    host.RunLoops(2);
    EXPECT_EQ(closes, 2) << "the back key goes through OnClose too";
    // The close key leaves neither a hit nor a held state behind.
    EXPECT_TRUE(input::KeyHit(NxKey::Close) == 0 && !input::KeyDown(NxKey::Close));
}

TEST_F(App, DisplayModesAreDistinctAndTheDesktopIsKnown) {
    // Four modes with one size repeated come back as two distinct modes.
    host.monitorModes = {{800, 600, 8, 8, 8, 60}, {1024, 768, 8, 8, 8, 0}, {800, 600, 8, 8, 8, 0},
                         {1280, 720, 8, 8, 8, 75}};
    host.Start();
    Array<Ref<app::DisplayMode>> modes = app::DisplayModes();
    ASSERT_EQ(modes.Length(), 2);
    EXPECT_EQ(modes[0]->Width(), 800);
    EXPECT_EQ(modes[1]->Height(), 768);
    // 1920 by 1080 is in none of the modes above, so the desktop's size is read on its own.
    EXPECT_EQ(app::DesktopMode()->Width(), 1920);
    EXPECT_EQ(app::DesktopMode()->Height(), 1080);
}

TEST_F(App, ASecondAppIsARuntimeError) {
    // The fixture already made an App, so a second one fails in the child with exit code 255;
    // rfind at 0 checks that the output begins with the message.
    ChildResult r = RunChild([] { new TestApp; });
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out.rfind("Vesper Runtime Error : App has already been created\n", 0), 0u) << r.out;
}

TEST_F(App, DrawingFromAnUpdateIsARuntimeError) {
    host.Start();
    bool drew = false;
    // DrawRect returns 0 when called from OnRender.
    app->onRender = [&] { drew = graphics::DrawRect(0, 0, 1, 1) == 0; };
    host.RunLoops(1);
    EXPECT_TRUE(drew);
    app->onUpdate = [] { graphics::DrawRect(0, 0, 1, 1); };
    // The same call from the update hook must end the child with the runtime error.
    ChildResult r = RunChild([&] { host.RunLoops(1); });
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out.rfind("Vesper Runtime Error : Rendering operations can only be performed inside OnRender\n", 0),
              0u)
        << r.out;
}

TEST_F(App, TheRateTheClockAndTheDate) {
    host.Start();
    app::SetUpdateRate(60);
    EXPECT_EQ(app::UpdateRate(), 60);
    EXPECT_EQ(host.UpdateRate(), 60);
    // The clock is in seconds: 2.5 becomes 2500 milliseconds.
    host.clock = 2.5;
    EXPECT_EQ(app::Millisecs(), 2500);
    Array<int> date = app::GetDate();
    // The date has seven parts, the year first.
    EXPECT_EQ(date.Length(), 7);
    EXPECT_GE(date[0], 2024);
    Array<int> three(3);
    // GetDate with a shorter array fills what fits, so its first part matches.
    app::GetDate(three);
    EXPECT_EQ(three[0], date[0]);
}

}  // namespace
