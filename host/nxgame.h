// NxGame: the platform-neutral host. Exactly one exists (NxGame::Game()); every call from the host into
// the framework goes through its guarded dispatch methods, which run the delegate only in the right
// state, turn an escaped exception into a fatal stop, and give the collector one step afterwards.
#pragma once

#include <cstdio>

#include "runtime/vesper.h"

// Host event codes: the `event` argument of KeyEvent, MouseEvent, TouchEvent and MotionEvent.
namespace NxGameEvent {
constexpr int KeyDown = 1;
constexpr int KeyUp = 2;
constexpr int KeyChar = 3;
constexpr int MouseDown = 4;
constexpr int MouseUp = 5;
constexpr int MouseMove = 6;
constexpr int TouchDown = 7;
constexpr int TouchUp = 8;
constexpr int TouchMove = 9;
constexpr int MotionAccel = 10;
}  // namespace NxGameEvent

// The framework side of the host: every operation defaults to doing nothing.
class NxGameDelegate : public Object {
public:
    virtual void StartGame() {}
    virtual void SuspendGame() {}
    virtual void ResumeGame() {}
    virtual void UpdateGame() {}
    virtual void RenderGame() {}
    virtual void KeyEvent(int /*event*/, int /*data*/) {}
    virtual void MouseEvent(int /*event*/, int /*data*/, float /*x*/, float /*y*/) {}
    virtual void TouchEvent(int /*event*/, int /*data*/, float /*x*/, float /*y*/) {}
    virtual void MotionEvent(int /*event*/, int /*data*/, float /*x*/, float /*y*/, float /*z*/) {}
    virtual void DiscardGraphics() {}
};

class NxDisplayMode : public Object {
public:
    NxDisplayMode(int width = 0, int height = 0) : width(width), height(height) {}
    int width, height;
    int pixelFormat = 0, refreshRate = 0, modeFlags = 0;  // not filled by the desktop hosts
};

class NxGame {
public:
    NxGame();
    virtual ~NxGame();
    NxGame(const NxGame&) = delete;
    NxGame& operator=(const NxGame&) = delete;

    static NxGame* Game() { return _game; }

    virtual void SetDelegate(NxGameDelegate* d) { delegate = d; }
    virtual NxGameDelegate* Delegate() { return delegate; }
    virtual void SetKeyboardEnabled(bool enabled) { keyboardEnabled = enabled; }
    virtual bool KeyboardEnabled() { return keyboardEnabled; }
    virtual void SetUpdateRate(int rate) { updateRate = rate; }
    virtual int UpdateRate() { return updateRate; }
    virtual bool Started() { return started; }
    virtual bool Suspended() { return suspended; }
    virtual int Millisecs() { return 0; }

    // Fills year, month, day, hour, minute, second and 0 into as many of the first seven elements as
    // the array has, from the local time now.
    virtual void GetDate(Array<int> date);
    virtual int SaveState(const String& state);
    virtual String LoadState();
    virtual String LoadString(const String& path);

    virtual int CountJoysticks(bool /*update*/) { return 0; }
    virtual bool PollJoystick(int /*port*/, Array<float> /*joyx*/, Array<float> /*joyy*/, Array<float> /*joyz*/,
                              Array<bool> /*buttons*/) {
        return false;
    }
    virtual void OpenUrl(const String& /*url*/) {}
    virtual void SetMouseVisible(bool /*visible*/) {}
    virtual int GetDeviceWidth() { return 0; }
    virtual int GetDeviceHeight() { return 0; }
    virtual void SetDeviceWindow(int /*width*/, int /*height*/, int /*flags*/) {}
    virtual Array<Ref<NxDisplayMode>> GetDisplayModes() { return Array<Ref<NxDisplayMode>>(); }
    virtual NxDisplayMode* GetDesktopMode() { return nullptr; }
    virtual void SetSwapInterval(int /*interval*/) {}

    virtual String PathToFilePath(const String& path) { return path; }
    // A stream for the mapped path, or none; `mode` is "rb" or "wb".
    virtual std::FILE* OpenFile(const String& path, const String& mode);
    // The whole file in one malloc'd block that the caller frees, or none; `length` is left alone on failure.
    virtual unsigned char* LoadData(const String& path, int* length);
    virtual unsigned char* LoadImageData(const String& /*path*/, int* /*width*/, int* /*height*/, int* /*depth*/) {
        return nullptr;
    }
    virtual unsigned char* LoadAudioData(const String& /*path*/, int* /*length*/, int* /*channels*/, int* /*format*/,
                                         int* /*hertz*/) {
        return nullptr;
    }

    [[noreturn]] virtual void Die(ThrowableObject* ex);
    virtual void gc_collect();  // mark the delegate, then one collector step

    // The guarded dispatch: the only way the host calls the framework.
    virtual void StartGame();
    virtual void SuspendGame();
    virtual void ResumeGame();
    virtual void UpdateGame();
    virtual void RenderGame();
    virtual void KeyEvent(int event, int data);
    virtual void MouseEvent(int event, int data, float x, float y);
    virtual void TouchEvent(int event, int data, float x, float y);
    virtual void MotionEvent(int event, int data, float x, float y, float z);
    virtual void DiscardGraphics();

protected:
    // Runs one delegate operation inside the exception net, then lets the collector work.
    template <class Call>
    void Dispatch(Call call) {
        try {
            call(delegate.get());
        } catch (ThrowableObject* ex) {
            Die(ex);
        }
        gc_collect();
    }

    Ref<NxGameDelegate> delegate;
    bool keyboardEnabled = false;
    int updateRate = 0;
    bool started = false;
    bool suspended = false;

private:
    static NxGame* _game;
};
