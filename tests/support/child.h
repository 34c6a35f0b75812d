// Runs a piece of a test in a forked child process with its standard streams captured, for behaviour
// that ends the process (runtime errors, the debugger, Error("")).
#pragma once

#include <functional>
#include <cstddef>
#include <new>
#include <string>

struct ChildResult {
    int exitCode = -1;  // as a shell sees it (0..255); -1 when the child died by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// `input` is written to the child's standard input, which is then closed. A child that runs longer
// than `timeoutSeconds` is killed (signal 9).
ChildResult RunChild(const std::function<void()>& body, const std::string& input = "", int timeoutSeconds = 30);

// Memory that a forked child writes and its parent reads afterwards, such as the source lines a child
// records as it runs. Zeroed; lives until the process ends.
void* SharedWithChildren(std::size_t bytes);

template <class T>
T& SharedWithChildren() {
    return *new (SharedWithChildren(sizeof(T))) T();
}
