// Runtime errors, the debugger stop and the program's output built-ins.
// A runtime error prints "Vesper Runtime Error : " with the message and the stack trace on standard
// output, then stops in the line debugger on the standard streams; without one the process exits with -1.
#pragma once

#include "runtime/site.h"

class String;

[[noreturn]] void dbg_error(const char* message);
// The same, for a failed check whose statement is known exactly.
[[noreturn]] void dbg_error_at(const char* message, dbg_site where);
void dbg_stop();
String dbg_stacktrace();
void dbg_callstack();
void dbg_print(const String& text);
void dbg_install_signal_handlers();  // SIGSEGV, SIGILL and SIGFPE become runtime errors

void nxPrint(const String& text);
void nxDebugLog(const String& text);
// An empty message ends the program with exit code 0; any other is a runtime error.
void nxError(const String& message, dbg_site where = dbg_site::here());
void nxDebugStop();

// The names program code uses.
inline void Print(const String& text) { nxPrint(text); }
inline void DebugLog(const String& text) { nxDebugLog(text); }
inline void Error(const String& message, dbg_site where = dbg_site::here()) {
    nxError(message, where);
}
inline void DebugStop() { nxDebugStop(); }
