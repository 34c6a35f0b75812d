// Starts Xvfb on a free display number, which the server itself picks and reports (-displayfd).
#include "tests/support/xserver.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

ScopedXServer::ScopedXServer(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // For the defaults this gives "1280x1024x24".
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string fd = std::to_string(fds[1]);
    // Xvfb writes the display number it chose, then a newline, to the descriptor named after
    // -displayfd.
    const char* args[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                          "-noreset", nullptr};
    if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(args), environ) != 0) pid = -1;
    // The parent's copy of the write end is closed so that a server that dies yields end of file
    // instead of waiting for the timeout.
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    char c;
    while (pid > 0 && poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // No number means the server never started or never reported one; DISPLAY is left alone and
    // Running() is false.
    if (number.empty()) return;
    display = ":" + number;
    if (const char* old = std::getenv("DISPLAY")) previous = old;
    setenv("DISPLAY", display.c_str(), 1);
}

ScopedXServer::~ScopedXServer() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    // Only a DISPLAY that existed before the server started is put back.
    if (!previous.empty()) setenv("DISPLAY", previous.c_str(), 1);
}
