// Fork, pipes and a poll loop that drains both output streams while feeding the input.
#include "tests/support/child.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

ChildResult RunChild(const std::function<void()>& body, const std::string& input, int timeoutSeconds) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) std::abort();
    // Flushing before fork keeps buffered parent output from being written twice, once by each
    // process.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Every original end is closed; a stray write end left open would keep the parent's reads
        // from ever seeing end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit skips exit handlers and static destructors, so the child's copy of the test
        // program does not run its shutdown again.
        _exit(0);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // With SIGPIPE ignored, writing to a child that closed its input returns an error instead of
    // killing the test.
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
        // the child may have ended without reading; that is its business
    }
    // Closing the write end gives the child end of file on its standard input.
    close(in[1]);

    ChildResult result;
    // Both streams are drained together, so a child filling one pipe never blocks while the parent
    // waits on the other.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        // A timeout or interrupted poll loops back to recheck the deadline.
        if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                // Zero or an error means the stream ended; the slot becomes -1, which poll then
                // ignores.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    int status = 0;
    // A killed child is reaped here too; it then reports a signal and exitCode stays -1.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

void* SharedWithChildren(std::size_t bytes) {
    // A MAP_SHARED mapping stays shared across fork, and anonymous memory comes zeroed.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    return p;
}
