// The program's entry: GLFW, the one host, the runtime start-up and the program's Main, then the loop.
#include <GLFW/glfw3.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "host/glfwgame.h"

int argc;
const char** argv;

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
