// The program's entry: GLFW, the one host, the runtime start-up and the program's Main, then the loop.
#include <GLFW/glfw3.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "host/glfwgame.h"

int argc;
const char** argv;

// A program may answer parts of its command line (--help, --version) before the window system starts,
// so that they work without a display: a program that defines nxEarlyMain gets the arguments first, and
// a result of 0 or more ends the process with that exit code. Programs without one start at once.
int nxEarlyMain(int count, const char* values[]) __attribute__((weak));

namespace {

void onGlfwError(int code, const char* text) {
    std::printf("GLFW Error: err=%i, msg=%s\n", code, text);
    std::fflush(stdout);
}

void nx_std_main(int count, const char* values[]) {
    argc = count;
    argv = values;
    dbg_install_signal_handlers();
    if (!std::setlocale(LC_CTYPE, "en_US.UTF-8")) std::setlocale(LC_CTYPE, "");
    gc_init1();
    nxInit();
    gc_init2();
    nxMain();
}

}  // namespace

int NxVesperGame::Main(int count, const char* values[]) {
    if (nxEarlyMain) {
        int code = nxEarlyMain(count, values);
        if (code >= 0) std::exit(code);
    }
    glfwSetErrorCallback(onGlfwError);
    if (!glfwInit()) {
        std::puts("glfwInit failed");
        std::fflush(stdout);
        std::exit(-1);
    }
    auto* game = new NxVesperGame();
    try {
        nx_std_main(count, values);
    } catch (ThrowableObject* ex) {
        glfwTerminate();
        game->Die(ex);
    }
    if (game->Delegate()) game->Run();
    glfwTerminate();
    return 0;
}

int main(int count, char* values[]) {
    NxVesperGame::Main(count, const_cast<const char**>(values));
    return 0;
}
