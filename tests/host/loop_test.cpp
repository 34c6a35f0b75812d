// The fixed-rate loop on the headless host's clock: rate 0, a steady 60, stalls, rate changes inside an
// update, the focus rules, the dispatch guards with their collector steps, and the fatal stop.
#include <gtest/gtest.h>

#include "host/headless.h"
#include "tests/host/recorder.h"
#include "tests/support/child.h"

namespace {

// Installs a Recorder as the delegate and counts each collector step before passing it on to the
// base class. This lets the tests check the guards around dispatch and the host's hold on its
// delegate.
class Host : public NxHeadlessGame {
public:
    Host() {
        recorder = new Recorder;
        SetDelegate(recorder);
    }
    void gc_collect() override {
        ++collectorSteps;
        NxHeadlessGame::gc_collect();
    }
    // Loops until `seconds` have passed on the clock.
    void RunFor(double seconds) {
        // The end time is fixed once at the start. Each RunLoop moves the headless clock only
        // through its sleeps.
        double end = clock + seconds;
        while (clock < end) RunLoop();
    }
    Recorder* recorder;
    int collectorSteps = 0;
};

// At rate 0 each loop runs exactly one update, one render and one swap, and never sleeps.
TEST(Loop, RateZeroRunsOneUpdatePerLoopWithoutSleeping) {
    Host host;
    host.Start();
    host.RunLoops(5);
    EXPECT_EQ(host.recorder->updates, 5);
    EXPECT_EQ(host.recorder->renders, 5);
    EXPECT_EQ(host.swaps, 5);
    EXPECT_TRUE(host.sleeps.empty());
}

// At 60 updates a second a step is about 16.67 ms. Sleeps are whole milliseconds, so each one must
// fall between 15 and 17, with about 600 of them in ten seconds.
TEST(Loop, SixtyUpdatesASecondWithOneRenderAndOneSleepPerLoop) {
    Host host;
    host.Start();
    host.SetUpdateRate(60);
    host.RunFor(10.0);
    EXPECT_NEAR(host.recorder->updates, 600, 2);
    EXPECT_EQ(host.recorder->renders, host.recorder->updates);  // one update per loop when keeping up
    for (int ms : host.sleeps) {
        ASSERT_GE(ms, 15);
        ASSERT_LE(ms, 17);
    }
    EXPECT_NEAR(static_cast<double>(host.sleeps.size()), 600, 2);
}

// After a one-second stall the next loop runs at most four updates. It then sets nextUpdateTime to
// 0 to drop the backlog, and it does not sleep, so the clock stays at `now`.
TEST(Loop, AStallRunsFourUpdatesThenRestartsTheSchedule) {
    Host host;
    host.Start();
    host.SetUpdateRate(60);
    host.RunFor(1.0);
    host.Advance(1.0);  // the machine stalls for a second between two loops
    int before = host.recorder->updates;
    double now = host.clock;
    host.RunLoops(1);
    EXPECT_EQ(host.recorder->updates - before, 4) << "catch-up is capped at four";
    EXPECT_EQ(host.nextUpdateTime, 0) << "the rest of the backlog is dropped";
    EXPECT_EQ(host.clock, now) << "no sleep while behind";
    // A nextUpdateTime of 0 makes this loop run one update and schedule the next one from the
    // current clock.
    host.RunLoops(1);
    EXPECT_EQ(host.recorder->updates - before, 5);
    EXPECT_DOUBLE_EQ(host.nextUpdateTime, now + 1.0 / 60) << "the schedule restarts from the current time";
    host.RunLoops(1);
    EXPECT_EQ(host.recorder->updates - before, 6) << "and one update per loop again";
}

// The clock jumps inside the first update, so the same loop keeps catching up until it reaches the
// cap of four, then drops the rest.
TEST(Loop, AnUpdateThatStallsIsCaughtUpInTheSameLoop) {
    Host host;
    host.Start();
    host.SetUpdateRate(60);
    host.RunLoops(3);
    host.recorder->onUpdate = [&] {
        host.Advance(1.0);
        host.recorder->onUpdate = nullptr;
    };
    int before = host.recorder->updates;
    host.RunLoops(1);
    EXPECT_EQ(host.recorder->updates - before, 4);
    EXPECT_EQ(host.nextUpdateTime, 0);
}

// Changing the rate inside an update ends the catch-up after that single update, even though the
// loop is half a second behind. The next loop then schedules at the new step of 1/30 s.
TEST(Loop, ARateChangeInsideAnUpdateStopsTheCatchUpAndRestartsTheSchedule) {
    Host host;
    host.Start();
    host.SetUpdateRate(60);
    host.RunLoops(2);
    host.Advance(0.5);  // far behind: this loop would catch up four times
    int before = host.recorder->updates;
    host.recorder->onUpdate = [&] {
        host.SetUpdateRate(30);
        host.recorder->onUpdate = nullptr;
    };
    host.RunLoops(1);
    EXPECT_EQ(host.recorder->updates - before, 1);
    EXPECT_EQ(host.nextUpdateTime, 0);
    double now = host.clock;
    host.RunLoops(1);
    EXPECT_DOUBLE_EQ(host.nextUpdateTime, now + 1.0 / 30);
}

// Suspension needs focus to be lost after it was gained. A window that was never focused keeps
// updating.
TEST(Loop, AWindowNeverFocusedDoesNotSuspendButOneThatWasDoes) {
    Host host;
    host.focused = false;
    host.Start();
    host.RunLoops(3);
    EXPECT_EQ(host.recorder->updates, 3) << "not focused since creation: never suspends";

    host.SetFocus(true);
    host.RunLoops(1);
    host.SetFocus(false);
    host.RunLoops(1);
    EXPECT_TRUE(host.Suspended());
    // While suspended, each loop renders once and waits once for events, but skips the update.
    int updates = host.recorder->updates;
    int renders = host.recorder->renders;
    int waits = host.waits;
    host.RunLoops(3);
    EXPECT_EQ(host.recorder->updates, updates) << "no updates while suspended";
    EXPECT_EQ(host.recorder->renders, renders + 3) << "still one render per loop";
    EXPECT_EQ(host.waits, waits + 3) << "event processing blocks while suspended";

    host.SetFocus(true);
    host.RunLoops(1);
    EXPECT_FALSE(host.Suspended());
    EXPECT_EQ(host.recorder->Events(), (std::vector<std::string>{"start", "suspend", "resume"}));
    EXPECT_EQ(host.recorder->updates, updates + 1);
}

// SetDeviceWindow clears windowHadFocus, so losing focus after re-creation does not suspend the
// game until focus has come back.
TEST(Loop, RecreatingTheWindowWaitsForFocusAgain) {
    Host host;
    host.Start();
    host.RunLoops(1);
    host.SetDeviceWindow(800, 600, 6);
    EXPECT_FALSE(host.windowHadFocus);
    host.focused = false;
    host.RunLoops(2);
    EXPECT_FALSE(host.Suspended());
}

// Before StartGame, every dispatch is dropped and the collector does not step. Afterwards four
// calls are refused: the second start, a resume while not suspended, the second suspend, and an
// update while suspended. Six calls go through, and each one is followed by exactly one collector
// step. The key data 65 passes through unchanged.
TEST(Loop, DispatchRunsOnlyInTheRightStateAndStepsTheCollectorAfterEachCall) {
    Host host;
    host.KeyEvent(NxGameEvent::KeyDown, 65);  // before the start: dropped
    host.RenderGame();
    host.ResumeGame();
    EXPECT_TRUE(host.recorder->calls.empty());
    EXPECT_EQ(host.collectorSteps, 0) << "a refused dispatch does nothing at all";

    host.StartGame();
    host.StartGame();  // only once
    host.ResumeGame();  // not suspended: refused
    host.SuspendGame();
    host.SuspendGame();
    host.UpdateGame();  // suspended: refused
    host.RenderGame();  // still renders
    host.KeyEvent(NxGameEvent::KeyDown, 65);
    host.ResumeGame();
    host.UpdateGame();
    EXPECT_EQ(host.recorder->calls,
              (std::vector<std::string>{"start", "suspend", "render", "key 1 65", "resume", "update"}));
    EXPECT_EQ(host.collectorSteps, 6);
}

TEST(Loop, TheDelegateIsKeptAliveByTheHost) {
    Host host;
    host.Start();
    int before = host.recorder->updates;
    for (int i = 0; i < 3; ++i) {
        // Each loop's collector step becomes a full collection. The delegate must survive all
        // three, with its record intact.
        gc_ext_malloced(gc_threshold + 1);  // a full collection at the next step
        host.RunLoops(1);
    }
    gc_flush_free(gc_free_bytes);
    EXPECT_EQ(host.recorder->updates, before + 3);
    EXPECT_EQ(host.Delegate(), host.recorder);
    EXPECT_FALSE(host.recorder->calls.empty());  // a destroyed delegate would have lost its record
}

// Throws a pointer to a ThrowableObject carrying a message, instead of returning from the update.
class Thrower : public NxGameDelegate {
public:
    void UpdateGame() override {
        auto* ex = new ThrowableObject;
        ex->message = String("the crate was empty");
        throw ex;
    }
};

// Runs in a child process because the uncaught exception ends the program with code 255. The
// exception's message is printed after the fixed header, and "still running" never appears.
TEST(Loop, AnExceptionEscapingTheDelegateEndsTheProgram) {
    ChildResult r = RunChild([] {
        NxHeadlessGame host;
        host.SetDelegate(new Thrower);
        host.Start();
        host.RunLoops(1);
        Print(String("still running"));
    });
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "Vesper Runtime Error : Uncaught Vesper Exception\nthe crate was empty\n");
}

TEST(Loop, MillisecsAndSleepUseWholeMilliseconds) {
    NxHeadlessGame host;
    host.clock = 1.2349;
    // Milliseconds are truncated: 1.2349 s gives 1234.
    EXPECT_EQ(host.Millisecs(), 1234);
    host.clock = 30 * 24 * 3600.0;  // thirty days: past what 32 bits of milliseconds hold
    // Thirty days is 2,592,000,000 ms, which is more than a signed 32-bit int holds. The value
    // wraps through uint32 to -1,702,967,296.
    EXPECT_EQ(host.Millisecs(), static_cast<int>(static_cast<uint32_t>(int64_t{30} * 24 * 3600 * 1000)));
    host.clock = 0;
    // 0.0009 s truncates to 0 ms and is not recorded, while 0.0169 s records 16.
    host.Sleep(0.0009);
    host.Sleep(0.0169);
    EXPECT_EQ(host.sleeps, std::vector<int>{16});
}

}  // namespace

namespace {

// GetDate writes at most seven fields and never touches an empty array. Fields 0 to 3 are year,
// month, day and hour, field 5 is at most 60, and field 6 is always 0. Entries past index 6 keep
// their -5.
TEST(Date, FillsAsManyOfTheSevenFieldsAsTheArrayHas) {
    NxGame host;
    Array<int> none;
    host.GetDate(none);
    Array<int> three(3);
    host.GetDate(three);
    EXPECT_GE(three[0], 2024);
    EXPECT_GE(three[1], 1);
    EXPECT_LE(three[1], 12);
    EXPECT_GE(three[2], 1);
    EXPECT_LE(three[2], 31);
    Array<int> ten(10);
    for (int& v : ten) v = -5;
    host.GetDate(ten);
    EXPECT_EQ(ten[0], three[0]);
    EXPECT_GE(ten[3], 0);
    EXPECT_LE(ten[3], 23);
    EXPECT_LE(ten[5], 60);
    EXPECT_EQ(ten[6], 0) << "no milliseconds";
    for (int i = 7; i < 10; ++i) EXPECT_EQ(ten[i], -5) << "left alone";
}

}  // namespace
