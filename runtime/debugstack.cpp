// The shadow stacks and the debugger's type names and printable values.
#include "runtime/debugstack.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/error.h"

dbg_pos dbg_info;
int dbg_suspend;
int dbg_stepmode;
dbg_func dbg_frames[dbg_max_frames];
int dbg_frame_count;
dbg_var dbg_vars[dbg_max_vars];
int dbg_var_count;

void dbg_stack_overflow() { dbg_error("Stack overflow"); }

String dbg_pos_text(dbg_pos pos) {
    // Before the first function is entered the file is null, and the text is empty.
    if (!pos.file) return String();
    return String(pos.file) + String("<") + String(pos.line) + String(">");
}

String dbg_class_name(const std::type_info& type) {
    // The demangler returns a malloc'd buffer or null; on null the mangled name is used, and
    // freeing null does nothing.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, nullptr);
    std::string name = demangled ? demangled : type.name();
    std::free(demangled);
    // Drop namespaces, but not those inside template arguments.
    int depth = 0;
    size_t start = 0;
    // Tracking angle-bracket depth keeps namespaces inside template arguments: "a::B<c::D>" gives
    // "B<c::D>".
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<') ++depth;
        if (name[i] == '>') --depth;
        if (depth == 0 && name.compare(i, 2, "::") == 0) start = i + 2;
    }
    return String(name.c_str() + start);
}

String dbg_string_value(const String& s) {
    // The text is cut before escaping, so the limit counts source units, and "..." ends up inside
    // the quotes.
    String text = s.Length() > 100 ? s.Slice(0, 100) + String("...") : s;
    text = text.Replace(String("\""), String("~q"))
               .Replace(String("\t"), String("~t"))
               .Replace(String("\n"), String("~n"))
               .Replace(String("\r"), String("~r"));
    return String("\"") + text + String("\"");
}

String dbg_address_value(const void* address) {
    char buf[32];
    // The pointer goes through uintptr_t to unsigned long to match the %lx format.
    std::snprintf(buf, sizeof buf, "@%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
    return String(buf);
}
