// The line debugger on the standard streams: run, step over, step into, step out, object inspection
// and the ways its input can end. Stops happen at function entries and where a call returns.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "runtime/vesper.h"
#include "tests/support/child.h"

namespace {

// Builds the position text the runtime prints for a stop or a trace entry, such as
// "<path>/debugger_test.cpp<381>".
std::string At(int line) { return std::string(__FILE__) + "<" + std::to_string(line) + ">"; }

// The positions of the stops, in order, from a stop report.
std::vector<std::string> Stops(const std::string& err) {
    std::vector<std::string> stops;
    // Each stop report starts with a header of the form {{~~position~~}}, and the captured group
    // is that position.
    std::regex header("\\{\\{~~(.*)~~\\}\\}");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), header); it != std::sregex_iterator(); ++it) {
        stops.push_back((*it)[1]);
    }
    return stops;
}

struct Lines {
    int calleeEntry, stopInCallee, stop, call, afterBlock, afterLoop;
};
// The child writes these line numbers as it runs, and the parent reads them back after RunChild
// returns to build its expected positions.
Lines& lines = SharedWithChildren<Lines>();

void Callee(bool stop) {
    DBG_FRAME("Callee", stop);
    // One line back is the DBG_FRAME line, which is the position reported for a stop on entry to
    // Callee.
    lines.calleeEntry = __LINE__ - 1;
    // One line on is the DebugStop below.
    lines.stopInCallee = __LINE__ + 1;
    if (stop) DebugStop();
    Print(String("in callee"));
}

void Caller(bool stopInside) {
    DBG_FRAME("Caller", stopInside);
    lines.stop = __LINE__ + 1;
    // Caller stops itself only when Callee will not, so every run begins with exactly one first
    // stop.
    if (!stopInside) DebugStop();
    lines.call = __LINE__ + 1;
    Callee(stopInside);
    Print(String("done"));
}

TEST(Debugger, StepOverStopsWhereTheCallReturnsInTheSameFunction) {
    // "s" steps over Callee, which prints without stopping; "q" then quits with exit code 0 at the
    // next stop.
    ChildResult r = RunChild([] { Caller(false); }, "s\nq\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Stops(r.err), (std::vector<std::string>{At(lines.stop), At(lines.call)}));
    EXPECT_EQ(r.out, "in callee\n");  // the call ran without stopping; "done" was never reached
}

TEST(Debugger, StepIntoStopsAtTheCalledFunctionsEntry) {
    // The first "e" stops at Callee's entry; the second leaves it, because Print has no frame, and
    // stops at Caller's call line.
    ChildResult r = RunChild([] { Caller(false); }, "e\ne\nq\n");
    EXPECT_EQ(r.exitCode, 0);
    // Into Callee, then out of it (Print has no frame of its own).
    EXPECT_EQ(Stops(r.err), (std::vector<std::string>{At(lines.stop), At(lines.calleeEntry), At(lines.call)}));
    // At Callee's entry the report lists frames from the outermost in, each with its current
    // position and arguments.
    EXPECT_NE(r.err.find("+Caller;" + At(lines.call) + "\nstopInside:Bool=False\n+Callee;" + At(lines.calleeEntry) +
                         "\nstop:Bool=False\n\n"),
              std::string::npos)
        << r.err;
}

TEST(Debugger, StepOutStopsBackInTheCaller) {
    // Callee stops itself here, and "l" runs on until control is back at Caller's call line.
    ChildResult r = RunChild([] { Caller(true); }, "l\nq\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Stops(r.err), (std::vector<std::string>{At(lines.stopInCallee), At(lines.call)}));
    EXPECT_EQ(r.out, "in callee\n");
}

TEST(Debugger, RunContinuesAndAQuestionMarkReadsAgain) {
    // "?" is not a command, so the debugger reads another line; "r" then runs to the end with no
    // further stop.
    ChildResult r = RunChild([] { Caller(false); }, "?\nr\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Stops(r.err).size(), 1u);
    EXPECT_EQ(r.out, "in callee\ndone\n");
}

TEST(Debugger, TheEndOfInputOrAnUnknownCommandEndsTheProgram) {
    struct Case {
        const char* input;
        int exitCode;
        const char* out;
    };
    // Input that ends without "q", even "r" with no newline, ends the program with 255; an unknown
    // command is echoed between question marks on standard output.
    for (const Case& c : {Case{"", 255, ""}, Case{"r", 255, ""}, Case{"x\n", 255, "????? x ?????"},
                          Case{"zap it\n", 255, "????? zap it ?????"}, Case{"q\n", 0, ""}}) {
        ChildResult r = RunChild([] { Caller(false); }, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.input;
        EXPECT_EQ(r.out, c.out) << c.input;
    }
}

TEST(Debugger, RunAfterARuntimeErrorReportsTheSameErrorAgain) {
    // Two "r" commands yield the message at least three times: once when the error happens and
    // once more after each run.
    ChildResult r = RunChild([] { Array<int>().At(0); }, "r\nr\n");
    EXPECT_EQ(r.exitCode, 255);
    std::string once = "Vesper Runtime Error : Array index out of range\n";
    size_t first = r.out.find(once);
    ASSERT_NE(first, std::string::npos);
    size_t second = r.out.find(once, first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(r.out.find(once, second + 1), std::string::npos);
}

void Scoped() {
    DBG_FRAME("Scoped");
    int outer = 1;
    DBG_LOCAL(outer);
    {
        int inner = 2;
        DBG_LOCAL(inner);
    }
    lines.afterBlock = __LINE__ + 1;
    DebugStop();
    // Each pass adds "step" to the variable stack and removes it at the end of the pass, so 70000
    // passes must not overflow it.
    for (int i = 0; i < 70000; ++i) {  // more iterations than the variable stack has entries
        int step = i;
        DBG_LOCAL(step);
    }
    lines.afterLoop = __LINE__ + 1;
    DebugStop();
}

TEST(Debugger, ALocalLeavesTheReportWhenItsBlockEnds) {
    ChildResult r = RunChild(Scoped, "r\nq\n");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Both stops must show only "outer": "inner" left with its block and "step" with each pass of
    // the loop.
    auto report = [](int line) { return "{{~~" + At(line) + "~~}}\n+Scoped;" + At(line) + "\nouter:Int=1\n\n"; };
    std::string expected = report(lines.afterBlock) + report(lines.afterLoop);
    EXPECT_TRUE(r.err == expected) << "expected:\n" << expected << "got:\n" << r.err.substr(0, 1000) << r.out;
}

class Chest : public Object {
public:
    int gold = 12;
    String label = String("loot");
    Ref<Chest> inner;
    // dbg_field writes each field as name:Type=value on its own line; a null reference shows as
    // @0.
    String debug() override {
        return String("(Chest)\n") + dbg_field("gold", gold) + dbg_field("label", label) + dbg_field("inner", inner);
    }
};

TEST(Debugger, AnAddressShowsTheLiveObjectThereAndNothingElse) {
    static Global<Ref<Chest>> chest;
    chest = new Chest;
    char command[64];
    // "@" followed by a hex address inspects the object there; 0 and 12345 hold no live object, so
    // they must print nothing.
    std::snprintf(command, sizeof command, "@%lx\n@0\n@12345\nq\n",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(chest.get())));
    ChildResult r = RunChild([] { DebugStop(); }, command);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("\n(Chest)\ngold:Int=12\nlabel:String=\"loot\"\ninner:Chest=@0\n\n\n"), std::string::npos)
        << r.err;
    Object plain;
    // An Object that does not override debug() reports only its type name.
    EXPECT_EQ(plain.debug(), String("+Object\n"));
}

}  // namespace
