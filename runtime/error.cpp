// Runtime errors, stack traces, the line debugger on the standard streams, crash signals, and Print.
// Reports run on the main thread; a crash signal runs them on an alternate stack.
#include "runtime/error.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/debugstack.h"
#include "runtime/nativestack.h"
#include "runtime/object.h"
#include "runtime/string.h"

namespace {

[[noreturn]] void ExitNow(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

// The crash signal's message, once one has come.
const char* crashMessage;

// The failing statement of the error being reported, when a checked operation knows it.
bool haveExact;
dbg_pos exact;

// Where each active function is now (index as dbg_frames), refreshed before every report.
dbg_pos positions[dbg_max_frames];

void ResolvePositions() {
    int n = dbg_frame_count;
    // Without debug information, each caller is placed where the next frame's entry left it.
    for (int k = 0; k < n; ++k) positions[k] = k + 1 < n ? dbg_frames[k + 1].callSite : dbg_info;
    dbg_resolve_positions(positions, n);
}

dbg_pos CurrentPosition() {
    if (haveExact) return exact;
    return dbg_frame_count > 0 ? positions[dbg_frame_count - 1] : dbg_info;
}

bool SamePosition(dbg_pos a, dbg_pos b) {
    return a.line == b.line && a.file && b.file && std::strcmp(a.file, b.file) == 0;
}

// The live object at `address`, if there is one: the debugger only reads objects the collector knows.
Object* LiveObject(uintptr_t address) {
    for (gc_link* list : {&gc_unmarked_list, &gc_queued_list, &gc_marked_list}) {
        for (gc_link* p = list->next; p != list; p = p->next) {
            auto* object = static_cast<gc_object*>(p);
            if (reinterpret_cast<uintptr_t>(object) == address) return dynamic_cast<Object*>(object);
        }
    }
    return nullptr;
}

}  // namespace

String dbg_stacktrace() {
    ResolvePositions();
    dbg_pos current = CurrentPosition();
    if (!current.file || !*current.file) return String();
    int n = dbg_frame_count;
    String trace = dbg_pos_text(current) + String("\n");
    // A check that failed in a helper without a frame: show the guarded function's line as well.
    if (haveExact && n > 0 && !SamePosition(exact, positions[n - 1])) {
        trace += dbg_pos_text(positions[n - 1]) + String("\n");
    }
    for (int k = n - 2; k >= 0; --k) trace += dbg_pos_text(positions[k]) + String("\n");
    return trace;
}

void dbg_print(const String& text) {
    std::string bytes = text.ToCString();
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void dbg_callstack() {
    int n = dbg_frame_count;
    auto frameLine = [&](int f) {
        dbg_pos at = f == n - 1 ? CurrentPosition() : positions[f];
        std::fprintf(stderr, "+%s;%s\n", dbg_frames[f].id, dbg_pos_text(at).ToCString().c_str());
    };
    int f = 0;
    for (int i = 0; i < dbg_var_count; ++i) {
        for (; f < n && dbg_frames[f].varHeight <= i; ++f) frameLine(f);
        const dbg_var& v = dbg_vars[i];
        dbg_print(String(v.name) + String(":") + v.type->type(v.address) + String("=") + v.type->value(v.address));
    }
    for (; f < n; ++f) frameLine(f);
    std::fflush(stderr);
}

void dbg_stop() {
    ResolvePositions();
    std::fprintf(stderr, "{{~~%s~~}}\n", dbg_pos_text(CurrentPosition()).ToCString().c_str());
    dbg_callstack();
    dbg_print(String());
    if (crashMessage) alarm(0);  // the crash report is out: the debugger may take its time
    for (;;) {
        char line[256];
        if (!std::fgets(line, sizeof line, stdin) || !std::strchr(line, '\n')) ExitNow(-1);
        switch (line[0]) {
            case 'r':
                dbg_suspend = 0;
                dbg_stepmode = 0;
                return;
            case 's':
            case 'e':
                dbg_suspend = 1;
                dbg_stepmode = line[0];
                return;
            case 'l':
                dbg_suspend = 0;
                dbg_stepmode = 'l';
                return;
            case 'q':
                std::fflush(stdout);
                std::exit(0);
            case '@': {
                Object* object = LiveObject(std::strtoull(line + 1, nullptr, 16));
                dbg_print(object ? object->debug() : String());
                continue;
            }
            case '?':
                continue;
            default:
                *std::strchr(line, '\n') = '\0';
                std::printf("????? %s ?????", line);
                ExitNow(-1);
        }
    }
}

void dbg_error(const char* message) {
    for (;;) {
        nxPrint(String("Vesper Runtime Error : ") + String(message));
        nxPrint(dbg_stacktrace());
        dbg_stop();
    }
}

void dbg_error_at(const char* message, dbg_site where) {
    haveExact = true;
    exact = {where.file, where.line};
    dbg_info = exact;
    dbg_error(message);
}

namespace {

// A crash report allocates and writes through stdio. A crash that came inside malloc, or while another
// thread held a stream's lock, would wait on that lock for ever; so the report has a deadline, and a
// report not out by then ends the program as a reported crash does, saying so on stderr.
constexpr unsigned kReportSeconds = 5;

void ReportTooLate(int) {
    const char* parts[] = {"Vesper Runtime Error : ", crashMessage, " (the report could not be completed)\n"};
    for (const char* part : parts) {
        ssize_t written = write(STDERR_FILENO, part, std::strlen(part));
        (void)written;
    }
    _exit(255);
}

void sighandler(int signal) {
    crashMessage = signal == SIGSEGV ? "Memory access violation"
                   : signal == SIGILL ? "Illegal instruction"
                   : signal == SIGFPE ? "Floating point exception"
                                      : "Unknown signal";
    struct sigaction action {};
    action.sa_handler = ReportTooLate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    alarm(kReportSeconds);
    dbg_error(crashMessage);
}

}  // namespace

void dbg_install_signal_handlers() {
    // The report needs a stack of its own when the fault was a stack overflow.
    static char altStack[1 << 20];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction action {};
    action.sa_handler = sighandler;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;  // a fault inside the report ends the process
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGILL, SIGFPE}) sigaction(signal, &action, nullptr);
}

void nxPrint(const String& text) {
    int n = 0;
    while (n < text.Length() && text[n] != 0) ++n;
    std::string bytes = text.Slice(0, n).ToUtf8();
    bytes += '\n';
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void nxDebugLog(const String& text) { nxPrint(text); }

void nxError(const String& message, dbg_site where) {
    if (message.Length() == 0) {
        std::fflush(stdout);
        std::exit(0);
    }
    dbg_error_at(message.ToCString().c_str(), where);
}

void nxDebugStop() { dbg_stop(); }
