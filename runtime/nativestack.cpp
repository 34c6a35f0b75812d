// Finds where each active guarded function is now by reading the native call stack (libgcc's unwinder)
// and the program's debug information (libbacktrace, inlined calls included). Runs only when a report
// is printed, so none of this costs anything while the program runs.
#include "runtime/nativestack.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <unwind.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Frames on one stack do not overlap and each kept one holds a guard; a few more for switches of stack.
constexpr int kMaxKept = dbg_max_frames + 64;
constexpr int kMaxInline = 32;

// A physical frame that holds at least one frame guard.
struct Physical {
    uintptr_t pc;    // the instruction being executed, or the call instruction of a return address
    uintptr_t low;   // the frame's lowest address: the callee's canonical frame address
    uintptr_t high;  // the caller's lowest address; unbounded only for the last frame of a complete walk
};

struct Logical {
    const char* file;
    int line;
    const char* function;
};

// The whole native stack is walked, however deep (a runaway recursion without guards has tens of
// thousands of frames), but only the frames that hold a guard are kept. A frame's extent is known once
// its caller is reached, so each frame waits in `pending` for the next one.
struct Walk {
    const uintptr_t* guards;  // the guards' addresses, ascending
    int guardCount;
    Physical kept[kMaxKept];
    int count = 0;
    Physical pending;
    bool havePending = false;

    bool HoldsGuard(const Physical& f) const {
        const uintptr_t* g = std::lower_bound(guards, guards + guardCount, f.low);
        return g != guards + guardCount && *g < f.high;
    }
    // Closes the pending frame at `high`; false when there is no room left to keep it.
    bool Close(uintptr_t high) {
        if (!havePending) return true;
        havePending = false;
        pending.high = high;
        if (!HoldsGuard(pending)) return true;
        if (count == kMaxKept) return false;
        kept[count++] = pending;
        return true;
    }
};

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* arg) {
    auto* walk = static_cast<Walk*>(arg);
    int beforeInsn = 0;
    uintptr_t pc = _Unwind_GetIPInfo(context, &beforeInsn);
    if (pc == 0) {  // no return address: the end of the stack
        walk->Close(UINTPTR_MAX);
        return _URC_END_OF_STACK;
    }
    if (!beforeInsn) pc -= 1;  // a return address: look up the call, which may end a line
    // During a backtrace the context's CFA is that of the frame called from `pc`: the bottom of pc's frame.
    uintptr_t low = _Unwind_GetCFA(context);
    // A switch of stacks (the signal stack) leaves the frame before it unbounded.
    if (!walk->Close(low > walk->pending.low ? low : UINTPTR_MAX)) return _URC_NORMAL_STOP;
    walk->pending = {pc, low, 0};
    walk->havePending = true;
    return _URC_NO_REASON;
}

backtrace_state* State() {
    static backtrace_state* state = backtrace_create_state(nullptr, 0, [](void*, const char*, int) {}, nullptr);
    return state;
}

struct Chain {
    Logical entries[kMaxInline];
    int count = 0;
};

int AddLogical(void* arg, uintptr_t, const char* file, int line, const char* function) {
    auto* chain = static_cast<Chain*>(arg);
    if (chain->count < kMaxInline && file && line > 0) chain->entries[chain->count++] = {file, line, function};
    return 0;
}

// The plain function name of a signature: "Bar", "void ns::Foo<int>::Bar(int) const" and "Bar<int>"
// all give "Bar"; constructors give the class name, call operators "operator".
std::string_view PlainName(std::string_view sig) {
    size_t close = sig.rfind(')');
    if (close != std::string_view::npos) {
        int depth = 0;
        for (size_t i = close + 1; i-- > 0;) {
            if (sig[i] == ')') ++depth;
            if (sig[i] == '(' && --depth == 0) {
                sig = sig.substr(0, i);
                break;
            }
        }
    }
    while (!sig.empty() && sig.back() == '>') {  // template arguments of the function itself
        int depth = 0;
        size_t i = sig.size();
        while (i-- > 0) {
            if (sig[i] == '>') ++depth;
            if (sig[i] == '<' && --depth == 0) break;
        }
        if (i == std::string_view::npos || i == 0) break;
        sig = sig.substr(0, i);
    }
    size_t cut = sig.find_last_of(": ");
    if (cut != std::string_view::npos) sig = sig.substr(cut + 1);
    if (sig.ends_with("()")) sig.remove_suffix(2);  // "operator()" keeps its parentheses in signatures
    return sig;
}

std::string_view BaseName(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool SameFunction(const Logical& frame, const dbg_site& entry) {
    if (!frame.function) return false;
    char* demangled = abi::__cxa_demangle(frame.function, nullptr, nullptr, nullptr);
    bool same = PlainName(demangled ? demangled : frame.function) == PlainName(entry.function) &&
                BaseName(frame.file) == BaseName(entry.file);
    std::free(demangled);
    return same;
}

}  // namespace

int dbg_resolve_positions(dbg_pos* positions, int count) {
    if (count == 0 || !State()) return 0;
    static uintptr_t guards[dbg_max_frames];
    for (int f = 0; f < count; ++f) guards[f] = reinterpret_cast<uintptr_t>(dbg_frames[f].guard);
    std::sort(guards, guards + count);
    static Walk walk;  // large; a report may run on the signal stack
    walk.guards = guards;
    walk.guardCount = count;
    walk.count = 0;
    walk.havePending = false;
    // Only a walk that reached the outermost frame may leave that frame unbounded; a walk cut short
    // leaves the guards beyond it where their callers' entries placed them.
    if (_Unwind_Backtrace(CollectFrame, &walk) == _URC_END_OF_STACK) walk.Close(UINTPTR_MAX);

    int resolved = 0;
    int next = count - 1;  // guards are matched innermost first, as the physical frames come
    for (int k = 0; k < walk.count && next >= 0; ++k) {
        const Physical& frame = walk.kept[k];
        auto inFrame = [&](int f) {
            auto at = reinterpret_cast<uintptr_t>(dbg_frames[f].guard);
            return at >= frame.low && at < frame.high;
        };
        if (!inFrame(next)) continue;

        static Chain chain;
        chain.count = 0;
        backtrace_pcinfo(State(), frame.pc, AddLogical, [](void*, const char*, int) {}, &chain);
        // Several guarded functions share one physical frame when some were inlined into others.
        int cursor = 0;
        for (; next >= 0 && inFrame(next); --next) {
            int found = -1;
            for (int j = cursor; j < chain.count && found < 0; ++j) {
                if (SameFunction(chain.entries[j], dbg_frames[next].entry)) found = j;
            }
            if (found < 0 && chain.count > 0 && (next == 0 || !inFrame(next - 1))) found = chain.count - 1;
            if (found < 0) continue;
            positions[next] = {chain.entries[found].file, chain.entries[found].line};
            cursor = found + 1;
            ++resolved;
        }
    }
    return resolved;
}

