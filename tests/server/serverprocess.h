// The real cratecrawl-scores executable as a child process on a free port, for the tests and the
// benchmark. The child is ended (SIGKILL unless said otherwise) when the object goes.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace scorestest {

class ServerProcess {
public:
    // Starts `exe --port 0 args...` and waits for the line that names its port.
    ServerProcess(const std::string& exe, const std::vector<std::string>& args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    unsigned short Port() const { return port_; }  // 0 when the server did not start
    void Stop(int signal = 9);

private:
    pid_t pid_ = -1;
    unsigned short port_ = 0;
};

}  // namespace scorestest
