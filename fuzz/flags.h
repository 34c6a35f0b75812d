// Default libFuzzer flags a target brings along, placed before the command line's own so that those
// still win. Targets on the collector turn leak detection off: the collector keeps its heap between
// inputs by design, so every input would look like a leak and cost a full leak scan.
#pragma once

#include <initializer_list>
#include <vector>

inline void FuzzDefaultFlags(int* argc, char*** argv, std::initializer_list<const char*> flags) {
    static std::vector<char*> args;
    args.assign(*argv, *argv + 1);
    for (const char* flag : flags) args.push_back(const_cast<char*>(flag));
    args.insert(args.end(), *argv + 1, *argv + *argc);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
}
