// The app module: App (the game's application object and its hooks), GameDelegate (which receives every
// host event and turns it into hooks and input), display modes, and the functions through which a game
// reaches the host. A program has exactly one App; creating it is what makes the host run its loop.
#pragma once

#include "device/audio.h"
#include "device/graphics.h"
#include "host/nxgame.h"
#include "lumen/input.h"
#include "runtime/vesper.h"

namespace lumen::app {

class App : public Object {
public:
    App();
    virtual void OnCreate() {}
    virtual void OnResume() {}
    virtual void OnUpdate() {}
    virtual void OnRender() {}
    virtual void OnSuspend() {}
    virtual void OnLoading() {}
    virtual void OnResize() {}
    virtual void OnClose();
    virtual void OnBack();
};

class GameDelegate : public NxGameDelegate {
public:
    void mark() override;
    void StartGame() override;
    void SuspendGame() override;
    void ResumeGame() override;
    void UpdateGame() override;
    void RenderGame() override;
    void KeyEvent(int event, int data) override;
    void MouseEvent(int event, int data, float x, float y) override;
    void TouchEvent(int event, int data, float x, float y) override;
    void MotionEvent(int event, int data, float x, float y, float z) override;
    void DiscardGraphics() override;

    Ref<gxtkGraphics> _graphics;
    Ref<gxtkAudio> _audio;
    Ref<input::InputDevice> _input;
};

class DisplayMode : public Object {
public:
    DisplayMode() = default;
    DisplayMode(int width, int height) : _width(width), _height(height) {}
    int Width() const { return _width; }
    int Height() const { return _height; }
    int _width = 0, _height = 0;
};

extern Global<Ref<App>> _app;
extern Global<Ref<GameDelegate>> _delegate;
extern NxGame* _game;
extern int _updateRate;
extern int _devWidth, _devHeight;
extern Global<Array<Ref<DisplayMode>>> _displayModes;
extern Global<Ref<DisplayMode>> _desktopMode;

void InitGlobals();  // the module's initial values; _game is the host that exists now

int SetUpdateRate(int hertz);
int UpdateRate();
int Millisecs();
[[noreturn]] void EndApp();
int DeviceWidth();
int DeviceHeight();
int SetDeviceWindow(int width, int height, int flags);
Array<Ref<DisplayMode>> DisplayModes();
DisplayMode* DesktopMode();
String LoadState();
int SaveState(const String& state);
int GetDate(Array<int> date);
Array<int> GetDate();

void ValidateDeviceWindow(bool notifyApp);
void EnumDisplayModes();

}  // namespace lumen::app
