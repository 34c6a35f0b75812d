// The player's window as the desktop host keeps it between runs: a few lines of text beside the saved
// state, and the pure rules that choose a new player's window and fit a kept one to the monitors present
// (rectangles in the desktop's pixel coordinates; the client area is what a window's size counts).
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct NxRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const NxRect&) const = default;
};

// How far a window's frame (title bar and borders) reaches outside its client area, in pixels.
struct NxFrameExtents {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const NxFrameExtents&) const = default;
};

struct NxWindowSettings {
    NxRect window;         // the client area of the last window that was not full screen
    NxFrameExtents frame;  // that window's frame, so that a fitted window keeps its title bar on screen
    bool fullScreen = false;
    bool operator==(const NxWindowSettings&) const = default;
};

constexpr const char* kWindowSettingsPath = "./.vesperwindow";
// Bounds of a kept window: smaller is no window a player chose, larger no screen there is.
constexpr int kMinWindowSide = 100, kMaxWindowSide = 16384;
constexpr int kMaxWindowPlace = 1 << 20;  // |x| and |y|
constexpr int kMaxFrameSide = 256;

std::string FormatWindowSettings(const NxWindowSettings& settings);
// False, leaving `settings` alone, unless `text` is exactly such a file with every value in bounds.
bool ParseWindowSettings(std::string_view text, NxWindowSettings* settings);

// False when there is no such regular file or it does not parse.
bool ReadWindowSettings(const char* path, NxWindowSettings* settings);
// Replaces the file whole (see NxReplaceFile): 0, or a negative code.
int WriteWindowSettings(const char* path, const NxWindowSettings& settings);

// A new player's window: the largest multiple of 640 by 480 that fits the work area (at least 640 by
// 480 itself), centred in it.
NxRect FirstWindow(const NxRect& workArea);

// `window` moved, and shrunk where it must be, so that it and its frame lie wholly inside one work area:
// the one it overlaps most, or centred on the first (the primary monitor's) when it overlaps none, as
// a window left on a monitor that is gone. With no work areas, the window is returned as it is.
NxRect FitWindow(const NxRect& window, const NxFrameExtents& frame, const std::vector<NxRect>& workAreas);
