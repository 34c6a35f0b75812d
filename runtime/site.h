// Where a call was written, captured by a default argument at the call site:
//     void Check(int i, dbg_site where = dbg_site::here());
// Built on the compiler's __builtin_FILE/LINE/FUNCTION, which GCC and clang both provide.
#pragma once

struct dbg_site {
    const char* file = nullptr;
    int line = 0;
    const char* function = "";

    static constexpr dbg_site here(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                                   const char* function = __builtin_FUNCTION()) {
        return {file, line, function};
    }
};
