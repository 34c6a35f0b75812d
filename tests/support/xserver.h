// A private X server (Xvfb) for tests that send input to windows: other tests running at the same time
// cannot steal its focus or its key presses. DISPLAY points at it while it lives.
#pragma once

#include <string>
#include <sys/types.h>

class ScopedXServer {
public:
    ScopedXServer(int width = 1280, int height = 1024);
    ~ScopedXServer();
    ScopedXServer(const ScopedXServer&) = delete;
    ScopedXServer& operator=(const ScopedXServer&) = delete;

    bool Running() const { return pid > 0 && !display.empty(); }
    std::string display;  // ":N"

private:
    pid_t pid = -1;
    std::string previous;
};
