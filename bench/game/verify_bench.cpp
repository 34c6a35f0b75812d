// bench-verify: how fast and in how much memory cratecrawl-verify checks a long real run. A "Normal" run
// is played on the headless host by a scripted player (both fire buttons held, so that the hero turns
// on the spot and fires round about, quitting from the pause menu after five minutes unless the monsters
// end the run first) and recorded as a proof; the verifier executable beside this program then checks it
// as a child process, whose CPU time and peak resident memory the kernel reports. The speed counts every
// update the verifier ran, its start and the run's, against the CPU time: updates per second divided by 60.
#include <GLFW/glfw3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/figures.h"
#include "game/proof.h"
#include "game/proofplay.h"
#include "game/replay.h"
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

}  // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 1);
    dbg_install_signal_handlers();
    gc_init1();
    gc_init2();
    if (!RecordRun()) {
        std::fprintf(stderr, "bench-verify: the run did not return to the menu\n");
        return 1;
    }
    std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
    std::string verifier = (here / "cratecrawl-verify").string();
    std::string path =
        (std::filesystem::temp_directory_path() / ("bench-verify-" + std::to_string(getpid()) + ".proof"))
            .string();
    std::ofstream(path, std::ios::binary) << proofText;

    int pipes[2];
    if (pipe(pipes) != 0) return 1;
    pid_t child = fork();
    if (child == 0) {
        dup2(pipes[1], STDOUT_FILENO);
        close(pipes[0]);
        freopen("/dev/null", "w", stderr);  // the game's own messages
        execl(verifier.c_str(), verifier.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipes[1]);
    std::string verdict;
    char buf[512];
    for (ssize_t n; (n = read(pipes[0], buf, sizeof buf)) > 0;) verdict.append(buf, static_cast<size_t>(n));
    close(pipes[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (std::getenv("BENCH_VERIFY_KEEP"))
        std::printf("proof kept in %s\n", path.c_str());
    else
        std::filesystem::remove(path);
    double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec / 1e6;
    std::printf("run of %d updates (%.1f minutes), proof of %zu bytes\n%s", runUpdates, runUpdates / 3600.0,
                proofText.size(), verdict.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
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
