// A real program with a window, started for an end-to-end test: run in a working directory of its own
// with the silent sound backend and its standard output in stdout.txt there, found by its window title,
// driven with xdotool key presses, and killed when the test is done with it.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

class WindowedProgram {
public:
    WindowedProgram(const std::string& dir, const std::string& exe,
                    const std::vector<std::string>& args = {});
    ~WindowedProgram();
    WindowedProgram(const WindowedProgram&) = delete;
    WindowedProgram& operator=(const WindowedProgram&) = delete;

    // Each key is held long enough for an update to see it, as a player's press is.
    void Keys(std::initializer_list<const char*> keys);
    bool Running();
    // The exit code once the program has ended (waiting up to `seconds`), or -1.
    int ExitCode(int seconds = 5);

    pid_t pid = -1;
    std::string window;  // the X window id, empty if no window with the game's title appeared
};
