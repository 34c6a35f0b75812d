// The shadow call stack: one frame per active function of the frameworks and the game, with the
// variables the debugger shows. A function joins it with one line at entry:
//     DBG_FRAME("GameDelegate.KeyEvent", this, event, data);
// Statements carry no bookkeeping: exact positions come from checked operations (their
// dbg_site) and, when a report is printed, from the native call stack.
// Main thread only; worker threads never touch these stacks.
#pragma once

#include <atomic>
#include <initializer_list>
#include "runtime/site.h"
#include <type_traits>
#include <typeinfo>

#include "runtime/array.h"
#include "runtime/gc.h"
#include "runtime/string.h"

struct dbg_pos {
    const char* file = nullptr;  // null before the first function is entered
    int line = 0;
};
String dbg_pos_text(dbg_pos pos);  // "path<line>"

// How the debugger names and prints a variable of one type; one shared instance per type.
struct dbg_type {
    String (*type)(const void* address);
    String (*value)(const void* address);
};

struct dbg_var {
    const void* address;
    const char* name;
    const dbg_type* type;
};

struct dbg_func {
    const char* id;             // "Class.Method", "Class.new", or the module function's name
    dbg_pos callSite;           // the position current when the function was entered
    int varHeight;              // the block mark: variable-stack height at entry
    const void* guard;          // where the frame's guard lives on the native stack
    dbg_site entry;  // the guard's own position: the function's first line
};

constexpr int dbg_max_frames = 1024;
constexpr int dbg_max_vars = 65536;

extern dbg_pos dbg_info;
extern int dbg_suspend;
extern int dbg_stepmode;  // 0, 's', 'e' or 'l'
extern dbg_func dbg_frames[dbg_max_frames];
extern int dbg_frame_count;
extern dbg_var dbg_vars[dbg_max_vars];
extern int dbg_var_count;

void dbg_stop();
[[noreturn]] void dbg_stack_overflow();

// ---- type descriptors ------------------------------------------------------------------------------

String dbg_class_name(const std::type_info& type);  // the source name: no namespaces
String dbg_string_value(const String& s);           // quoted, cut to 100 units, ~q ~t ~n ~r escapes
String dbg_address_value(const void* address);      // "@" and the address in hexadecimal

template <class T>
struct dbg_traits {
    static String Name() {
        if constexpr (std::is_same_v<T, bool>) {
            return String("Bool");
        } else if constexpr (std::is_integral_v<T>) {
            return String("Int");
        } else if constexpr (std::is_floating_point_v<T>) {
            return String("Float");
        } else {
            return dbg_class_name(typeid(T));
        }
    }
    static String Value(const T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            return String(v ? "True" : "False");
        } else if constexpr (std::is_integral_v<T>) {
            return String(static_cast<int>(v));
        } else if constexpr (std::is_floating_point_v<T>) {
            return String(static_cast<float>(v));
        } else {
            return String();
        }
    }
};

template <>
struct dbg_traits<String> {
    static String Name() { return String("String"); }
    static String Value(const String& v) { return dbg_string_value(v); }
};

template <class T>
struct dbg_traits<T*> {
    static String Name() { return dbg_class_name(typeid(T)); }
    static String Value(T* v) { return dbg_address_value(v ? gc_object_of(v) : nullptr); }
};

template <class T>
struct dbg_traits<Ref<T>> : dbg_traits<T*> {
    static String Value(const Ref<T>& v) { return dbg_traits<T*>::Value(v.get()); }
};

template <class T>
struct dbg_traits<Array<T>> {
    static String Name() { return dbg_traits<T>::Name() + String("[]"); }
    static String Value(const Array<T>& a) {
        int n = a.Length() < 100 ? a.Length() : 100;
        Array<String> parts(n);
        for (int i = 0; i < n; ++i) parts[i] = dbg_traits<T>::Value(a[i]);
        return String("[") + String(",").Join(parts) + String("]");
    }
};

template <class T>
const dbg_type* dbg_type_of() {
    static const dbg_type type{
        [](const void*) { return dbg_traits<T>::Name(); },
        [](const void* address) { return dbg_traits<T>::Value(*static_cast<const T*>(address)); }};
    return &type;
}

// The receiver: shown as "Self", its value the object's own address.
template <class T>
const dbg_type* dbg_self_type_of() {
    static const dbg_type type{[](const void*) { return dbg_traits<T*>::Name(); },
                               [](const void* address) { return dbg_address_value(address); }};
    return &type;
}

template <class T>
dbg_var dbg_make_var(const char* name, const T& variable) {
    return {&variable, name, dbg_type_of<std::remove_cv_t<T>>()};
}
// `this` is the only prvalue a frame names.
template <class T>
dbg_var dbg_make_var(const char*, T* const&& self) {
    return {gc_object_of(const_cast<std::remove_cv_t<T>*>(self)), "Self", dbg_self_type_of<std::remove_cv_t<T>>()};
}

// ---- the frame guard ---------------------------------------------------------------------------------

class dbg_frame_guard {
public:
    dbg_frame_guard(const char* id, dbg_site entry, std::initializer_list<dbg_var> vars) {
        if (dbg_stepmode == 's' || dbg_stepmode == 'l') --dbg_suspend;
        int height = dbg_var_count;
        if (dbg_frame_count == dbg_max_frames || height + static_cast<int>(vars.size()) > dbg_max_vars) {
            dbg_stack_overflow();
        }
        dbg_frames[dbg_frame_count++] = {id, dbg_info, height, this, entry};
        for (const dbg_var& v : vars) dbg_vars[dbg_var_count++] = v;
        dbg_info = {entry.file, entry.line};
        if (dbg_suspend > 0) dbg_stop();
        // A fault in the body is reported from a signal handler on this thread: the compiler must not
        // move the body's loads and stores across the push or the pop, even when it inlines the function.
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~dbg_frame_guard() {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const dbg_func& f = dbg_frames[--dbg_frame_count];
        dbg_var_count = f.varHeight;
        dbg_info = f.callSite;
        if (dbg_stepmode == 's' || dbg_stepmode == 'l') ++dbg_suspend;
        if (dbg_suspend > 0 && dbg_frame_count > 0) dbg_stop();  // back in the caller
    }
    dbg_frame_guard(const dbg_frame_guard&) = delete;
    dbg_frame_guard& operator=(const dbg_frame_guard&) = delete;
};

// Shows a local variable to the debugger until the end of its block, where the variable stack goes
// back to the height it had before (a loop body adds one entry, not one per iteration).
class dbg_local_guard {
public:
    explicit dbg_local_guard(const dbg_var& v) : height(dbg_var_count) {
        if (height == dbg_max_vars) dbg_stack_overflow();
        dbg_vars[dbg_var_count++] = v;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~dbg_local_guard() {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        dbg_var_count = height;
    }
    dbg_local_guard(const dbg_local_guard&) = delete;
    dbg_local_guard& operator=(const dbg_local_guard&) = delete;

private:
    int height;
};

// One line of an object's debug() text: "name:Type=value\n".
template <class T>
String dbg_field(const char* name, const T& value) {
    return String(name) + String(":") + dbg_traits<T>::Name() + String("=") + dbg_traits<T>::Value(value) +
           String("\n");
}

#define DBG_PARENS ()
#define DBG_EXPAND(...) DBG_EXPAND3(DBG_EXPAND3(DBG_EXPAND3(DBG_EXPAND3(__VA_ARGS__))))
#define DBG_EXPAND3(...) DBG_EXPAND2(DBG_EXPAND2(DBG_EXPAND2(DBG_EXPAND2(__VA_ARGS__))))
#define DBG_EXPAND2(...) DBG_EXPAND1(DBG_EXPAND1(DBG_EXPAND1(DBG_EXPAND1(__VA_ARGS__))))
#define DBG_EXPAND1(...) __VA_ARGS__
#define DBG_FOR_EACH(macro, ...) __VA_OPT__(DBG_EXPAND(DBG_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define DBG_FOR_EACH_STEP(macro, first, ...) \
    macro(first) __VA_OPT__(, DBG_FOR_EACH_AGAIN DBG_PARENS(macro, __VA_ARGS__))
#define DBG_FOR_EACH_AGAIN() DBG_FOR_EACH_STEP
#define DBG_VAR(x) dbg_make_var(#x, x)

// Enters the shadow stack for the rest of the enclosing function: its id, then `this` (for methods)
// and the parameters the debugger shows.
#define DBG_FRAME(id, ...) \
    dbg_frame_guard dbg_frame_guard_ { id, dbg_site::here(), { DBG_FOR_EACH(DBG_VAR, __VA_ARGS__) } }

// Shows a local variable in the debugger from here to the end of the enclosing block.
#define DBG_LOCAL(x) dbg_local_guard DBG_JOIN(dbg_local_, __COUNTER__) { DBG_VAR(x) }
#define DBG_JOIN(a, b) DBG_JOIN2(a, b)
#define DBG_JOIN2(a, b) a##b
