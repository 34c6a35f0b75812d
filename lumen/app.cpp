// App, GameDelegate and the app module's functions. Every delegate operation runs inside the host's
// guarded dispatch on the main thread.
#include "lumen/app.h"

#include <cstdlib>

#include "host/keys.h"
#include "lumen/audio.h"
#include "lumen/graphics.h"
#include "std/map.h"
#include "std/stack.h"

namespace lumen::app {

// Set by the App constructor, which refuses a second App while this is set.
Global<Ref<App>> _app;
Global<Ref<GameDelegate>> _delegate;
// Taken from NxGame::Game() in InitGlobals; every host call in this module goes through it.
NxGame* _game;
// The rate last passed to SetUpdateRate, which UpdateRate returns.
int _updateRate;
// The device size last seen by ValidateDeviceWindow, compared on each update and render to detect
// a resize.
int _devWidth, _devHeight;
Global<Array<Ref<DisplayMode>>> _displayModes;
Global<Ref<DisplayMode>> _desktopMode;

// Must run before an App is created, since the constructor reads _app and _game.
void InitGlobals() {
    _app = nullptr;
    _delegate = nullptr;
    _game = NxGame::Game();
    _updateRate = 0;
    _devWidth = _devHeight = 0;
    _displayModes = Array<Ref<DisplayMode>>();
    _desktopMode = nullptr;
}

App::App() {
    DBG_FRAME("App.new", this);
    if (_app) Error(String("App has already been created"));
    _app = this;
    _delegate = new GameDelegate;
    // Handing the delegate to the host is what routes host events to this App.
    _game->SetDelegate(_delegate);
}

void App::OnClose() {
    DBG_FRAME("App.OnClose", this);
    EndApp();
}

void App::OnBack() {
    DBG_FRAME("App.OnBack", this);
    OnClose();
}

// ---- the delegate -------------------------------------------------------------------------------------

void GameDelegate::mark() {
    // Marking the three devices keeps them alive as long as the delegate is reachable.
    NxGameDelegate::mark();
    gc_mark_q(_graphics);
    gc_mark_q(_audio);
    gc_mark_q(_input);
}

void GameDelegate::StartGame() {
    DBG_FRAME("GameDelegate.StartGame", this);
    // The devices are installed before OnCreate so the game can load images and sounds and read
    // input there; SetFont(nullptr) loads the default font and so needs the graphics device first.
    _graphics = new gxtkGraphics;
    graphics::SetGraphicsDevice(_graphics);
    graphics::SetFont(nullptr, 32);
    _audio = new gxtkAudio;
    audio::SetAudioDevice(_audio);
    _input = new input::InputDevice;
    input::SetInputDevice(_input);
    // Records the size without calling OnResize, since OnCreate has not run yet.
    ValidateDeviceWindow(false);
    // Run after the size is recorded, because the desktop mode may fall back to DeviceWidth and
    // DeviceHeight.
    EnumDisplayModes();
    _app->OnCreate();
}

void GameDelegate::SuspendGame() {
    DBG_FRAME("GameDelegate.SuspendGame", this);
    // The hook runs before audio stops; ResumeGame restores audio before its hook, mirroring this
    // order.
    _app->OnSuspend();
    _audio->Suspend();
}

void GameDelegate::ResumeGame() {
    DBG_FRAME("GameDelegate.ResumeGame", this);
    _audio->Resume();
    _app->OnResume();
}

void GameDelegate::UpdateGame() {
    DBG_FRAME("GameDelegate.UpdateGame", this);
    // A changed size calls OnResize before OnUpdate or OnRender sees it.
    ValidateDeviceWindow(true);
    _input->BeginUpdate();
    _app->OnUpdate();
    _input->EndUpdate();
}

void GameDelegate::RenderGame() {
    DBG_FRAME("GameDelegate.RenderGame", this);
    ValidateDeviceWindow(true);
    // With mode 0 graphics::BeginRender is skipped, so renderDevice stays null and any drawing
    // call in OnRender is an error; mode 2 runs OnLoading in place of OnRender.
    int mode = _graphics->BeginRender();
    if (mode) graphics::BeginRender();
    if (mode == 2) {
        _app->OnLoading();
    } else {
        _app->OnRender();
    }
    if (mode) graphics::EndRender();
    _graphics->EndRender();
}

void GameDelegate::KeyEvent(int event, int data) {
    DBG_FRAME("GameDelegate.KeyEvent", this, event, data);
    // Input sees every key event first, including Close and Back.
    _input->KeyEvent(event, data);
    // Only a key press, not its release, triggers OnClose or OnBack.
    if (event != NxGameEvent::KeyDown) return;
    if (data == NxKey::Close) {
        _app->OnClose();
    } else if (data == NxKey::Back) {
        _app->OnBack();
    }
}

void GameDelegate::MouseEvent(int event, int data, float x, float y) {
    DBG_FRAME("GameDelegate.MouseEvent", this, event, data, x, y);
    _input->MouseEvent(event, data, x, y);
}

void GameDelegate::TouchEvent(int event, int data, float x, float y) {
    DBG_FRAME("GameDelegate.TouchEvent", this, event, data, x, y);
    _input->TouchEvent(event, data, x, y);
}

void GameDelegate::MotionEvent(int event, int data, float x, float y, float z) {
    DBG_FRAME("GameDelegate.MotionEvent", this, event, data, x, y, z);
    _input->MotionEvent(event, data, x, y, z);
}

void GameDelegate::DiscardGraphics() {
    DBG_FRAME("GameDelegate.DiscardGraphics", this);
    _graphics->DiscardGraphics();
}

// ---- module functions -----------------------------------------------------------------------------------

void ValidateDeviceWindow(bool notifyApp) {
    DBG_FRAME("ValidateDeviceWindow", notifyApp);
    int w = _game->GetDeviceWidth(), h = _game->GetDeviceHeight();
    // Returning on an unchanged size makes OnResize fire only when the size really changes.
    if (w == _devWidth && h == _devHeight) return;
    _devWidth = w;
    _devHeight = h;
    if (notifyApp) _app->OnResize();
}

void EnumDisplayModes() {
    DBG_FRAME("EnumDisplayModes");
    Array<Ref<NxDisplayMode>> modes = _game->GetDisplayModes();
    // The map drops modes of a size already seen, while the stack keeps first-seen order.
    auto* seen = new map::IntMap<Ref<DisplayMode>>;
    auto* list = new stack::Stack<Ref<DisplayMode>>;
    for (int i = 0; i < modes.Length(); ++i) {
        NxDisplayMode* m = modes[i];
        // Width goes in the high 16 bits and height in the low, so 1920 by 1080 and 1080 by 1920
        // get different keys; keys stay distinct while height is below 65536.
        int key = m->width << 16 | m->height;
        if (seen->Contains(key)) continue;
        auto* mode = new DisplayMode(m->width, m->height);
        seen->Insert(key, mode);
        list->Push(mode);
    }
    _displayModes = list->ToArray();
    NxDisplayMode* desktop = _game->GetDesktopMode();
    // With no desktop mode from the host, the current device size stands in.
    _desktopMode = desktop ? new DisplayMode(desktop->width, desktop->height) : new DisplayMode(DeviceWidth(), DeviceHeight());
}

int SetUpdateRate(int hertz) {
    _updateRate = hertz;
    _game->SetUpdateRate(hertz);
    return 0;
}

int UpdateRate() { return _updateRate; }

int Millisecs() { return _game->Millisecs(); }

void EndApp() {
    Error(String());
    std::abort();  // Error with an empty text never returns
}

int DeviceWidth() { return _devWidth; }
int DeviceHeight() { return _devHeight; }

int SetDeviceWindow(int width, int height, int flags) {
    DBG_FRAME("SetDeviceWindow", width, height, flags);
    _game->SetDeviceWindow(width, height, flags);
    // Re-reads the device size without OnResize, so a game that set its own size is not notified
    // of it.
    ValidateDeviceWindow(false);
    return 0;
}

Array<Ref<DisplayMode>> DisplayModes() { return _displayModes; }
DisplayMode* DesktopMode() { return _desktopMode; }
String LoadState() { return _game->LoadState(); }

int SaveState(const String& state) {
    _game->SaveState(state);
    return 0;
}

int GetDate(Array<int> date) {
    _game->GetDate(date);
    return 0;
}

Array<int> GetDate() {
    // Seven elements, which the host fills in place.
    Array<int> date(7);
    GetDate(date);
    return date;
}

}  // namespace lumen::app
