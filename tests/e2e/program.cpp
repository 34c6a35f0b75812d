/*
 * Starts a program in a child process, finds its X window, sends it key presses and collects its
 * exit. The constructor forks, moves the child into its own directory with its standard output in
 * stdout.txt and the null sound driver, then polls xdotool for a visible window. Keys, Running and
 * ExitCode all work from the pid and window id the constructor sets. ExitCode sets pid to -1 once
 * it has reaped the child, so the destructor no longer kills it.
 */
#include "tests/e2e/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/e2e/screenshot.h"

using namespace std::chrono_literals;

WindowedProgram::WindowedProgram(const std::string& dir, const std::string& exe,
                                 const std::vector<std::string>& args) {
    // The argv pointers point into exe and args; the child's copy of those strings lives on until
    // execv replaces the process.
    std::vector<const char*> argv{exe.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        // Distinct exit codes tell a failed chdir (126) from a failed exec (127); the parent only
        // sees them through waitpid.
        if (chdir(dir.c_str()) != 0) _exit(126);
        // The path is relative, so it lands in dir after the chdir; O_APPEND keeps output from
        // earlier runs in the same directory.
        int log = open("stdout.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(log, STDOUT_FILENO);
        setenv("ALSOFT_DRIVERS", "null", 1);
        execv(exe.c_str(), const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    // The window once shown: the host makes it hidden, places it, then shows it.
    for (int i = 0; i < 100 && window.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        // --onlyvisible skips the window while it is still hidden, so the id is only taken once
        // the window is shown.
        window = Output("xdotool search --onlyvisible --name 'Crate Crawl' 2>/dev/null | head -n 1");
    }
    if (!window.empty()) window.pop_back();
}

WindowedProgram::~WindowedProgram() {
    if (pid > 0) {
        // The waitpid after SIGKILL reaps the child, so no zombie is left behind.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

void WindowedProgram::Keys(std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        EXPECT_EQ(std::system(("xdotool windowfocus --sync " + window + " keydown " + key).c_str()), 0);
        // Each key takes about 350 ms: held down for 100 ms, then a 250 ms pause before the next
        // one.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(std::system((std::string("xdotool keyup ") + key).c_str()), 0);
        std::this_thread::sleep_for(250ms);
    }
}

bool WindowedProgram::Running() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

int WindowedProgram::ExitCode(int seconds) {
    int status = 0;
    // Polls every 100 ms, so the default of 5 seconds gives 50 checks; a timeout or death by a
    // signal both yield -1.
    for (int i = 0; i < seconds * 10; ++i, std::this_thread::sleep_for(100ms)) {
        if (waitpid(pid, &status, WNOHANG) != pid) continue;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return -1;
}
