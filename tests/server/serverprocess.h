// The real cratecrawl-scores executable as a child process on a free port, for the tests and the
// benchmark. The child is ended (SIGKILL unless said otherwise) when the object goes.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace scorestest {

struct ChildSetup {
    // Limits on open descriptors for the child (soft, hard); 0 keeps the parent's.
    unsigned long filesSoft = 0, filesHard = 0;
    std::string stderrPath;  // where the child's standard error goes; empty keeps the parent's
};

class ServerProcess {
public:
    // Starts `exe --port 0 args...` and waits for the line that names its port.
    ServerProcess(const std::string& exe, const std::vector<std::string>& args, const ChildSetup& setup = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    unsigned short Port() const { return port_; }  // 0 when the server did not start
    pid_t Pid() const { return pid_; }
    void Stop(int signal = 9);

private:
    pid_t pid_ = -1;
    unsigned short port_ = 0;
};

}  // namespace scorestest
