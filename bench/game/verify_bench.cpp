// bench-verify: how fast and in how much memory cratecrawl-verify checks a long real run. A "Normal" run
// is played on the headless host by a scripted player (both fire buttons held, so that the hero turns
// on the spot and fires round about, quitting from the pause menu after five minutes unless the monsters
// end the run first) and recorded as a proof; the verifier executable beside this program then checks it
// as a child process, whose CPU time and peak resident memory the kernel reports (see Launcher). The speed
// counts every update the verifier ran, its start and the run's, against the CPU time: updates per second
// divided by 60.
#include <GLFW/glfw3.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/figures.h"
#include "game/proof.h"
#include "game/proofplay.h"
#include "game/replaygame.h"
#include "host/headless.h"
#include "lumen/lumen.h"
#include "okra/okra.h"

namespace {

constexpr int kRunUpdates = 5 * 60 * 60;  // five minutes
constexpr int kSeed = 4242;
constexpr int kTurn = 30;  // updates the hero faces each way

std::string proofText;
int runUpdates = 0;

// Plays one run with window events, as a player at the keyboard would.
bool RecordRun() {
    NxHeadlessGame host;
    lumen::InitGlobals();
    okra::InitGlobals();
    okra::ClockSeed = [] { return kSeed; };
    replay::Session idle;
    proof::Recorder recorder;
    recorder.onFinished = [](const proof::Proof& p) {
        proofText = proof::Write(p);
        runUpdates = p.updates;
    };
    static Global<Ref<MyGame>> game;
    game = new replay::ReplayGame(&idle, &recorder);
    host.Start();
    auto tap = [&](int key) {
        host.PressKey(key);
        host.RunLoops(2);
        host.ReleaseKey(key);
        host.RunLoops(8);
    };
    host.RunLoops(70);
    tap(GLFW_KEY_ENTER);  // "Start Game"
    tap(GLFW_KEY_ENTER);  // "Normal"
    const int sides[] = {GLFW_KEY_RIGHT, GLFW_KEY_DOWN, GLFW_KEY_LEFT, GLFW_KEY_UP};
    host.PressKey(GLFW_KEY_Z);
    host.PressKey(GLFW_KEY_X);
    for (int n = 0; n * kTurn < kRunUpdates && okra::OKRA_EndofGame == 0; ++n) {
        host.PressKey(sides[n % 4]);
        host.RunLoops(kTurn);
        host.ReleaseKey(sides[n % 4]);
    }
    host.ReleaseKey(GLFW_KEY_X);
    host.ReleaseKey(GLFW_KEY_Z);
    host.RunLoops(2);
    if (okra::OKRA_EndofGame == 0) {
        tap(GLFW_KEY_ESCAPE);
        tap(GLFW_KEY_UP);
        tap(GLFW_KEY_Z);
    }
    for (int n = 0; n < 300 && proofText.empty(); ++n) host.RunLoops(1);
    game = nullptr;
    okra::ClockSeed = lumen::app::Millisecs;
    return !proofText.empty();
}

struct Verdict {
    std::string output;
    int status = -1;
    rusage usage{};
};

// Starts the verifier on request from a process forked while the bench is still small. A process's peak
// resident size counts the memory of the process it was forked from, so a verifier forked from the bench
// after the recorded run would report the bench's peak instead of its own.
class Launcher {
public:
    Launcher(const std::string& verifier, const std::string& proof) {
        int request[2], reply[2];
        if (pipe(request) != 0 || pipe(reply) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(request[1]);
            close(reply[0]);
            Serve(request[0], reply[1], verifier, proof);
        }
        close(request[0]);
        close(reply[1]);
        go = request[1];
        answer = reply[0];
    }

    // Runs the verifier on the proof (written by now) and returns what it printed and what it cost.
    Verdict Verify() {
        Verdict verdict;
        char start = 1;
        if (pid <= 0 || write(go, &start, 1) != 1) return verdict;
        close(go);
        std::string bytes;
        char buf[512];
        for (ssize_t n; (n = read(answer, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
        close(answer);
        waitpid(pid, nullptr, 0);
        // The launcher writes the verifier's output, then its status and use at the end.
        constexpr size_t kTail = sizeof verdict.status + sizeof verdict.usage;
        if (bytes.size() < kTail) return verdict;
        size_t at = bytes.size() - kTail;
        std::memcpy(&verdict.status, bytes.data() + at, sizeof verdict.status);
        std::memcpy(&verdict.usage, bytes.data() + at + sizeof verdict.status, sizeof verdict.usage);
        verdict.output = bytes.substr(0, at);
        return verdict;
    }

private:
    [[noreturn]] static void Serve(int request, int reply, const std::string& verifier,
                                   const std::string& proof) {
        char start = 0;
        if (read(request, &start, 1) != 1) _exit(0);
        int output[2];
        if (pipe(output) != 0) _exit(1);
        pid_t child = fork();
        if (child == 0) {
            dup2(output[1], STDOUT_FILENO);
            int quiet = open("/dev/null", O_WRONLY);  // the game's own messages
            dup2(quiet, STDERR_FILENO);
            execl(verifier.c_str(), verifier.c_str(), proof.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(output[1]);
        char buf[512];
        for (ssize_t n; (n = read(output[0], buf, sizeof buf)) > 0;)
            WriteAll(reply, buf, static_cast<size_t>(n));
        Verdict verdict;
        wait4(child, &verdict.status, 0, &verdict.usage);
        WriteAll(reply, &verdict.status, sizeof verdict.status);
        WriteAll(reply, &verdict.usage, sizeof verdict.usage);
        _exit(0);
    }
    static void WriteAll(int fd, const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        for (ssize_t n; size > 0 && (n = write(fd, p, size)) > 0; p += n, size -= static_cast<size_t>(n)) {
        }
    }

    pid_t pid = -1;
    int go = -1, answer = -1;
};

}  // namespace

int main() {
    std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
    std::string verifier = (here / "cratecrawl-verify").string();
    std::string path =
        (std::filesystem::temp_directory_path() / ("bench-verify-" + std::to_string(getpid()) + ".proof"))
            .string();
    Launcher launcher(verifier, path);
    setenv("ALSOFT_DRIVERS", "null", 1);
    dbg_install_signal_handlers();
    gc_init1();
    gc_init2();
    if (!RecordRun()) {
        std::fprintf(stderr, "bench-verify: the run did not return to the menu\n");
        return 1;
    }
    std::ofstream(path, std::ios::binary) << proofText;

    Verdict verdict = launcher.Verify();
    if (std::getenv("BENCH_VERIFY_KEEP"))
        std::printf("proof kept in %s\n", path.c_str());
    else
        std::filesystem::remove(path);
    const rusage& usage = verdict.usage;
    double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec / 1e6;
    std::printf("run of %d updates (%.1f minutes), proof of %zu bytes\n%s", runUpdates, runUpdates / 3600.0,
                proofText.size(), verdict.output.c_str());
    if (!WIFEXITED(verdict.status) || WEXITSTATUS(verdict.status) != 0) {
        std::fprintf(stderr, "bench-verify: the verifier did not verify the run\n");
        return 1;
    }
    // The verifier also runs the game's start: 61 loading updates and the menu's first.
    double updates = runUpdates + 62;
    PrintFigure("verify_speed_x_realtime", updates / cpu / 60, "x");
    PrintFigure("verify_cpu_s", cpu, "s");
    PrintFigure("verify_peak_rss_mib", usage.ru_maxrss / 1024.0, "MiB");
    PrintFigure("verify_run_minutes", runUpdates / 3600.0, "min");
    PrintFigure("proof_size_kib", proofText.size() / 1024.0, "KiB");
    return 0;
}
