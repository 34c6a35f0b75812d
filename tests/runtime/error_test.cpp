// Runtime errors end the program with the message, the failing statement and every caller's call site,
// exactly; the stop report lists frames and variables; Error("") ends quietly; Print writes UTF-8.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>

#include "runtime/vesper.h"
#include "tests/support/child.h"

namespace {

// Builds the position text used in traces and stop reports, such as "<path>/error_test.cpp<548>".
std::string At(int line) { return std::string(__FILE__) + "<" + std::to_string(line) + ">"; }

// Object addresses change from run to run, so every @hex is replaced with @X before comparing.
std::string NoAddresses(const std::string& text) { return std::regex_replace(text, std::regex("@[0-9a-f]+"), "@X"); }

// Lines recorded by the child as it runs.
struct Lines {
    int at, walk, ctor, main, helper, outer, error, signal;
};
// Filled in by the child as it runs; the parent reads the values after RunChild to build the
// expected trace.
Lines& lines = SharedWithChildren<Lines>();

class Crawler : public Object {
public:
    explicit Crawler(int depth) {
        // Passing this makes the report list Self with the object's address, and passing depth
        // lists that argument.
        DBG_FRAME("Crawler.new", this, depth);
        lines.ctor = __LINE__ + 1;
        Walk(depth);
    }
    int Walk(int n) {
        DBG_FRAME("Crawler.Walk", this, n);
        if (n > 0) {
            lines.walk = __LINE__ + 1;
            // Starting at 2, Walk recurses until n is 0, giving three Walk frames, two of which
            // are paused on this call line.
            return Walk(n - 1);
        }
        Array<int> pair(2);
        DBG_LOCAL(pair);
        lines.at = __LINE__ + 1;
        // pair has length 2 and n is 0 here, so At(2) is out of range; this is the error whose
        // trace the test checks.
        return pair.At(n + 2);
    }
};

void CrawlMain() {
    DBG_FRAME("Main");
    lines.main = __LINE__ + 1;
    new Crawler(2);
}

TEST(RuntimeError, ReportsTheFailingStatementAndEveryCallSite) {
    ChildResult r = RunChild(CrawlMain);
    EXPECT_EQ(r.exitCode, 255);
    // The trace runs from the innermost position out: the failing line, then each call site back
    // to Main, then a blank line.
    EXPECT_EQ(r.out, "Vesper Runtime Error : Array index out of range\n" + At(lines.at) + "\n" + At(lines.walk) + "\n" +
                         At(lines.walk) + "\n" + At(lines.ctor) + "\n" + At(lines.main) + "\n\n");
    // The stop report runs the other way, from the outermost frame in, with each frame's current
    // line, arguments and locals.
    EXPECT_EQ(NoAddresses(r.err), "{{~~" + At(lines.at) + "~~}}\n" +                  //
                                      "+Main;" + At(lines.main) + "\n" +                  //
                                      "+Crawler.new;" + At(lines.ctor) + "\n" +           //
                                      "Self:Crawler=@X\ndepth:Int=2\n" +                //
                                      "+Crawler.Walk;" + At(lines.walk) + "\n" +          //
                                      "Self:Crawler=@X\nn:Int=2\n" +                    //
                                      "+Crawler.Walk;" + At(lines.walk) + "\n" +          //
                                      "Self:Crawler=@X\nn:Int=1\n" +                    //
                                      "+Crawler.Walk;" + At(lines.at) + "\n" +            //
                                      "Self:Crawler=@X\nn:Int=0\n" +                    //
                                      "pair:Int[]=[0,0]\n\n");
}

int Helper(const Array<int>& a) {  // no frame of its own
    lines.helper = __LINE__ + 1;
    // Index -1 fails; even with no frame here, the trace shows this line above Outer's call site.
    return a.At(-1);
}

void Outer() {
    DBG_FRAME("Outer");
    lines.outer = __LINE__ + 1;
    Helper(Array<int>(1));
}

TEST(RuntimeError, ACheckFailingInAHelperWithoutAFrameShowsBothLines) {
    ChildResult r = RunChild(Outer);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "Vesper Runtime Error : Array index out of range\n" + At(lines.helper) + "\n" + At(lines.outer) + "\n\n");
}

void Fail(const char* message) {
    DBG_FRAME("Fail");
    lines.error = __LINE__ + 1;
    // An empty message ends the program with exit code 0 and no output at all; any other text
    // becomes a runtime error.
    Error(String(message));
}

TEST(RuntimeError, ErrorWithAnEmptyTextEndsQuietlyAndOtherwiseIsARuntimeError) {
    ChildResult quiet = RunChild([] { Fail(""); });
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");

    ChildResult loud = RunChild([] { Fail("Invalid image frame"); });
    EXPECT_EQ(loud.exitCode, 255);
    EXPECT_EQ(loud.out, "Vesper Runtime Error : Invalid image frame\n" + At(lines.error) + "\n\n");
    EXPECT_EQ(loud.err.rfind("{{~~" + At(lines.error) + "~~}}\n+Fail;" + At(lines.error) + "\n\n", 0), 0u) << loud.err;
}

TEST(RuntimeError, WithoutAnyFrameTheTraceIsEmpty) {
    // With no DBG_FRAME active the trace has no positions, and the stop header holds an empty one.
    ChildResult r = RunChild([] { dbg_error("Stack overflow"); });
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "Vesper Runtime Error : Stack overflow\n\n");
    EXPECT_EQ(r.err, "{{~~~~}}\n\n");
}

void Raise(int signal) {
    DBG_FRAME("Raise", signal);
    // A write through this low address raises SIGSEGV; volatile keeps the compiler from dropping
    // the store.
    static volatile uintptr_t nowhere = 16;
    lines.signal = __LINE__ + 1;
    // The other signals are sent with raise from this same line, so each one reports this line as
    // its position.
    if (signal == SIGSEGV) *reinterpret_cast<volatile int*>(nowhere) = 1; else raise(signal);
}

TEST(RuntimeError, CrashSignalsBecomeRuntimeErrorsAtTheFaultingLine) {
    struct Case {
        int signal;
        const char* message;
    };
    for (const Case& c : {Case{SIGSEGV, "Memory access violation"}, Case{SIGILL, "Illegal instruction"},
                          Case{SIGFPE, "Floating point exception"}}) {
        ChildResult r = RunChild([&] {
            // The handlers turn these signals into runtime errors; without them the signal's
            // default action would end the child instead.
            dbg_install_signal_handlers();
            Raise(c.signal);
        });
        EXPECT_EQ(r.exitCode, 255) << c.message;
        EXPECT_EQ(r.out, std::string("Vesper Runtime Error : ") + c.message + "\n" + At(lines.signal) + "\n\n");
    }
}

// A crash that comes while another thread holds the output stream's lock (or inside malloc): the report
// would wait for ever, so it gives up after its deadline and the program ends as a reported crash does.
TEST(RuntimeError, ACrashReportThatCannotBeWrittenEndsTheProgramAtItsDeadline) {
    ChildResult r = RunChild([] {
        dbg_install_signal_handlers();
        std::atomic<bool> locked = false;
        // This detached thread takes stdout's lock and never releases it, so the crash report
        // cannot be written to stdout.
        std::thread([&] {
            flockfile(stdout);
            locked = true;
            pause();
        }).detach();
        while (!locked) std::this_thread::yield();
        Raise(SIGSEGV);
    });
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "");
    // Only a short notice reaches stderr, and stdout stays empty.
    EXPECT_EQ(r.err, "Vesper Runtime Error : Memory access violation (the report could not be completed)\n");
}

TEST(RuntimeError, TheStopReportShowsEachTypeOfVariable) {
    ChildResult r = RunChild(
        [] {
            DBG_FRAME("Show");
            bool flag = true;
            int count = -3;
            float ratio = 0.5f;
            // The text is 150 units long: the first 10 are "say", the quoted hi and CR LF, which
            // show escaped as ~q, ~r and ~n, then 90 of the x's fill the 100 units shown, and
            // "..." marks the cut.
            String text = String("say \"hi\"\r\n") + String(L'x', 140) + String("\tend");
            String shortText("a\tb");
            Array<float> values{1.0f, 2.5f};
            Array<String> words{String("a"), String("b")};
            // 150 elements, but the report lists only the first 100.
            Array<int> many(150);
            // A null pointer shows as @0.
            Object* none = nullptr;
            DBG_LOCAL(flag);
            DBG_LOCAL(count);
            DBG_LOCAL(ratio);
            DBG_LOCAL(text);
            DBG_LOCAL(shortText);
            DBG_LOCAL(values);
            DBG_LOCAL(words);
            DBG_LOCAL(many);
            DBG_LOCAL(none);
            DebugStop();
        },
        "q\n");
    EXPECT_EQ(r.exitCode, 0);
    std::string many = "many:Int[]=[0";
    for (int i = 1; i < 100; ++i) many += ",0";
    many += "]\n";
    std::string text = "say ~qhi~q~r~n" + std::string(90, 'x');  // the first 100 units, then escaped
    EXPECT_NE(r.err.find("flag:Bool=True\ncount:Int=-3\nratio:Float=0.5\ntext:String=\"" + text +
                         "...\"\nshortText:String=\"a~tb\"\nvalues:Float[]=[1.0,2.5]\nwords:String[]=[\"a\",\"b\"]\n" +
                         many + "none:Object=@0\n\n"),
              std::string::npos)
        << r.err;
}

TEST(Print, WritesUtf8LinesAndStopsAtAnEmbeddedNul) {
    ChildResult r = RunChild([] {
        Print(String(u"caf\u00e9"));
        // The NUL at index 2 ends the printed line, so "c" never appears.
        const char16_t withNul[] = {'a', 'b', 0, 'c'};
        DebugLog(String(withNul, 4));
        // An empty string prints an empty line.
        Print(String());
    });
    EXPECT_EQ(r.exitCode, 0);
    // é is written as its two UTF-8 bytes, C3 A9.
    EXPECT_EQ(r.out, "caf\xC3\xA9\nab\n\n");
}

}  // namespace
