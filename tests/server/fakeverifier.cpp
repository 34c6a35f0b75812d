// A stand-in for cratecrawl-verify that misbehaves on request, for the tests of the sandbox and the
// verification pool (the real verifier's own behaviour is tested with real proofs). The mode is its
// first argument, or, given "-", the line "fake MODE [ARG]" of the proof on standard input:
//   ok, reject, lie (a score above the claim), crash, loop (CPU), sleep (no CPU), alloc (memory without
//   end), flood (output without end), slow MS (then ok), spin MS (that much CPU time, then ok: a real
//   verification's cost), count FILE (appends the claim line, then ok),
//   probe (prints what it can see: descriptors, working folder, environment, a socket's fate, the
//   signals it has blocked).
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

void Probe() {
    std::string fds;
    if (DIR* d = opendir("/proc/self/fd")) {
        int own = dirfd(d);
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' && std::atoi(e->d_name) != own) fds += std::string(" ") + e->d_name;
        closedir(d);
    }
    int entries = 0;
    if (DIR* d = opendir("."))
        while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    int env = 0;
    for (char** e = environ; *e; ++e) ++env;
    int s = socket(AF_INET, SOCK_STREAM, 0);
    std::string blocked = "<none>";
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0) blocked = line.substr(line.find_first_not_of(" \t", 7));
    std::printf("fds%s\ncwd %s\nentries %d\nenv %d\nsocket %s\nblocked %s\n", fds.c_str(), cwd, entries, env,
                s >= 0 ? "open" : std::strerror(errno), blocked.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "ok", arg = argc > 2 ? argv[2] : "";
    std::string proof((std::istreambuf_iterator<char>(std::cin)), {});
    long long score = 0, awards = 0;
    std::istringstream lines(proof);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("claim ", 0) == 0) std::sscanf(line.c_str(), "claim %lld %lld", &score, &awards);
        if (mode == "-" && line.rfind("fake ", 0) == 0) {
            std::istringstream words(line.substr(5));
            words >> mode >> arg;
        }
    }
    if (mode == "-") mode = "ok";
    if (mode == "probe") return Probe(), 0;
    if (mode == "crash") std::raise(SIGSEGV);
    if (mode == "loop") {
        volatile unsigned long spins = 0;
        while (true) spins = spins + 1;
    }
    if (mode == "sleep")
        while (true) pause();
    if (mode == "alloc") {
        std::vector<char*> blocks;
        while (true) {
            char* block = new char[1 << 20];
            std::memset(block, 1, 1 << 20);
            blocks.push_back(block);
        }
    }
    if (mode == "flood") {
        std::string chunk(4096, 'x');
        while (true) std::fwrite(chunk.data(), 1, chunk.size(), stdout);
    }
    if (mode == "slow") usleep(static_cast<useconds_t>(std::atol(arg.c_str()) * 1000));
    if (mode == "spin") {
        // Mostly user time, as a verifier's: the clock is read once in a while.
        volatile unsigned long spins = 0;
        while (std::clock() < std::atol(arg.c_str()) * (CLOCKS_PER_SEC / 1000))
            for (int i = 0; i < 1000000; ++i) spins = spins + 1;
    }
    if (mode == "count") {
        int fd = open(arg.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        std::string entry = "claim " + std::to_string(score) + "\n";
        if (fd < 0 || write(fd, entry.data(), entry.size()) != static_cast<ssize_t>(entry.size())) return 3;
        close(fd);
    }
    if (mode == "reject") {
        std::printf("- score 0 awards 0 updates 0 rejected the run ends before its last update\n");
        return 1;
    }
    if (mode == "lie") score += 1;
    std::printf("- score %lld awards %lld updates 60 verified\n", score, awards);
    return 0;
}
