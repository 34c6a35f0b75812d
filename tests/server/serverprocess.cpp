// Runs the server executable as a child process.
#include "tests/server/serverprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace scorestest {

ServerProcess::ServerProcess(const std::string& exe, const std::vector<std::string>& args,
                             const ChildSetup& setup) {
    // The port comes right after the executable, so any arguments the caller passes follow it.
    std::vector<std::string> all = {exe, "--port", "0"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into `all`, which lives until the end of the constructor and so outlasts
    // execv.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // If the pipe cannot be made, pid_ stays -1 and port_ stays 0, so Stop does nothing and Port
    // reports 0.
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (!setup.stderrPath.empty()) {
            int err = open(setup.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, STDERR_FILENO);
            close(err);
        }
        if (setup.filesHard) {
            rlimit files{setup.filesSoft, setup.filesHard};
            setrlimit(RLIMIT_NOFILE, &files);
        }
        // After dup2, only the child's standard output holds the pipe's write end.
        close(out[0]);
        close(out[1]);
        execv(exe.c_str(), argv.data());
        // _exit, not exit, so a failed execv does not run the parent's exit handlers in the child.
        _exit(127);
    }
    // With the parent's copy closed, fgets sees end of file if the child exits before printing its
    // port.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[256] = {};
    // "cratecrawl-scores listening on ADDRESS:PORT"
    if (fgets(line, sizeof line, f) && std::strstr(line, "listening") && std::strrchr(line, ':'))
        port_ = static_cast<unsigned short>(std::atoi(std::strrchr(line, ':') + 1));
    fclose(f);
}

ServerProcess::~ServerProcess() { Stop(); }

void ServerProcess::Stop(int signal) {
    // A pid of -1 means the child was never started or was already reaped, so a second Stop does
    // nothing.
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace scorestest
