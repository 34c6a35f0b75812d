// A program on the real entry: with --app it registers a delegate and runs three updates of the loop.
#include <cstring>

#include "host/glfwgame.h"

namespace {

class ProbeDelegate : public NxGameDelegate {
public:
    void StartGame() override {
        NxGame* host = NxGame::Game();
        Print(String("started ") + String(host->GetDeviceWidth()) + String("x") + String(host->GetDeviceHeight()));
    }
    void UpdateGame() override {
        if (++updates < 3) return;
        Print(String("updated 3 times"));
        Error(String());
    }
    int updates = 0;
};

Global<Ref<ProbeDelegate>> probe;

}  // namespace

void nxInit() {}

int nxMain() {
    Print(String("main ran"));
    if (argc > 1 && std::strcmp(argv[1], "--app") == 0) {
        probe = new ProbeDelegate;
        NxGame::Game()->SetDelegate(probe);
    }
    return 0;
}
