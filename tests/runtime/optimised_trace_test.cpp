// Traces of faults in optimised code: this file is always compiled with -O2, as the game ships, so small
// guarded methods are inlined into their callers and the compiler is free to move what it can.
#include <gtest/gtest.h>

#include <string>

#include "runtime/vesper.h"
#include "tests/support/child.h"

namespace {

std::string At(int line) { return std::string(__FILE__) + "<" + std::to_string(line) + ">"; }

class Cell : public Object {
public:
    float value = 5;

    [[gnu::always_inline]] float Read() {
        DBG_FRAME("Cell.Read", this);
        return value;
    }
    static constexpr int kReadLine = __LINE__ - 2;

    [[gnu::always_inline]] void Write(float v) {
        DBG_FRAME("Cell.Write", this, v);
        value = v;
    }
    static constexpr int kWriteLine = __LINE__ - 2;
};

int ReadVia(Cell* cell) {
    DBG_FRAME("ReadVia");
    return static_cast<int>(cell->Read()) + 1;
}
constexpr int kReadViaLine = __LINE__ - 2;

int WriteVia(Cell* cell) {
    DBG_FRAME("WriteVia");
    cell->Write(2.5f);
    return 7;
}
constexpr int kWriteViaLine = __LINE__ - 3;

int Depth(Cell* cell, int n) {
    DBG_FRAME("Depth", n);
    if (n == 0) return static_cast<int>(cell->value);
    return Depth(cell, n - 1) * 3 + 1;
}
constexpr int kFaultLine = __LINE__ - 3;
constexpr int kRecurseLine = __LINE__ - 3;

void Report(int value) { Print(String(value)); }

void ReadMain() {
    dbg_install_signal_handlers();
    DBG_FRAME("Main");
    Report(ReadVia(nullptr));
}
constexpr int kReadMainLine = __LINE__ - 2;

void WriteMain() {
    dbg_install_signal_handlers();
    DBG_FRAME("Main");
    Report(WriteVia(nullptr));
}
constexpr int kWriteMainLine = __LINE__ - 2;

void DepthMain() {
    dbg_install_signal_handlers();
    DBG_FRAME("Main");
    Report(Depth(nullptr, 3));
}
constexpr int kDepthMainLine = __LINE__ - 2;

// Deep recursion without a frame guard, as a native helper or a runaway loop would make: the native
// walk must cross far more frames than it keeps to find the guarded functions beyond them.
volatile int bottom = -1;

[[gnu::noinline]] int Dig(int n) {
    volatile int here = n;
    if (n == bottom) return 0;
    return Dig(n + 1) + here;
}

int Tunnel() {
    DBG_FRAME("Tunnel");
    return Dig(0);
}
constexpr int kTunnelLine = __LINE__ - 2;

void TunnelMain() {
    dbg_install_signal_handlers();
    DBG_FRAME("Main");
    Report(Tunnel());
}
constexpr int kTunnelMainLine = __LINE__ - 2;

const char* kFault = "Vesper Runtime Error : Memory access violation\n";

TEST(OptimisedTrace, ANullAccessInAnInlinedMethodIsReportedInsideIt) {
    Cell live;
    EXPECT_EQ(ReadVia(&live), 6);
    EXPECT_EQ(WriteVia(&live), 7);
    EXPECT_EQ(live.value, 2.5f);

    struct Case {
        void (*main)();
        const char* method;
        int methodLine, callerLine, mainLine;
    };
    for (const Case& c : {Case{ReadMain, "Cell.Read", Cell::kReadLine, kReadViaLine, kReadMainLine},
                          Case{WriteMain, "Cell.Write", Cell::kWriteLine, kWriteViaLine, kWriteMainLine}}) {
        ChildResult r = RunChild(c.main);
        EXPECT_EQ(r.exitCode, 255) << c.method;
        EXPECT_EQ(r.out, kFault + At(c.methodLine) + "\n" + At(c.callerLine) + "\n" + At(c.mainLine) + "\n\n");
        EXPECT_NE(r.err.find(std::string("\n+") + c.method + ";" + At(c.methodLine) + "\nSelf:Cell=@0\n"),
                  std::string::npos)
            << r.err;
    }
}

TEST(OptimisedTrace, RecursionKeepsEveryFrame) {
    Cell live;
    EXPECT_EQ(Depth(&live, 2), 5 * 9 + 3 + 1);

    ChildResult r = RunChild(DepthMain);
    EXPECT_EQ(r.exitCode, 255);
    std::string trace = At(kFaultLine) + "\n";
    for (int i = 0; i < 3; ++i) trace += At(kRecurseLine) + "\n";
    EXPECT_EQ(r.out, kFault + trace + At(kDepthMainLine) + "\n\n");
}

TEST(OptimisedTrace, AStackOverflowInUnguardedCodeKeepsTheOuterCallSites) {
    ChildResult r = RunChild(TunnelMain);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, kFault + At(kTunnelLine) + "\n" + At(kTunnelMainLine) + "\n\n");
}

}  // namespace
