// A program on the real entry whose window is the player's, as the game's is: it prints the size of its
// first window, switches to or from full screen on F11 the way the game's framework does (the desktop's
// size, or the window the player had, resizable and decorated) and ends at the close box.
#include "host/glfwgame.h"
#include "host/keys.h"

namespace {

constexpr int kF11 = 122;

class WindowProbe : public NxGameDelegate {
public:
    void StartGame() override {
        NxGame* host = NxGame::Game();
        Print(String("started ") + String(host->GetDeviceWidth()) + String("x") +
              String(host->GetDeviceHeight()));
    }
    void KeyEvent(int event, int data) override {
        if (event != NxGameEvent::KeyDown) return;
        if (data == NxKey::Close) Error(String());  // ends the program, as the game's close does
        if (data == kF11) flipping = true;
    }
    // The switch waits for the next update, as the game's does: a window must not be destroyed inside
    // one of its own callbacks.
    void UpdateGame() override {
        if (!flipping) return;
        flipping = false;
        fullScreen = !fullScreen;
        NxDesktopGame* host = NxGlfwGame::GlfwGame();
        if (fullScreen) {
            host->SetDeviceWindow(host->desktopVideoMode.width, host->desktopVideoMode.height,
                                  NxWindowFlag::FullScreen);
        } else {
            host->SetDeviceWindow(NxPlayersWindow, NxPlayersWindow, NxDesktopGame::kFirstFlags);
        }
        Print(String("window ") + String(host->GetDeviceWidth()) + String("x") +
              String(host->GetDeviceHeight()));
    }
    bool fullScreen = false, flipping = false;
};

Global<Ref<WindowProbe>> probe;

}  // namespace

void nxInit() {}

int nxMain() {
    probe = new WindowProbe;
    probe->fullScreen = NxGlfwGame::GlfwGame()->RememberWindow();
    NxGame::Game()->SetDelegate(probe);
    return 0;
}
