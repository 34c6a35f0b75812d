// okra framework state: the settings OKRA_Set, the frame counters OKRA_Data, the flow and online globals,
// the saved text (Save, Load), the random helpers, the configuration setters and the step UpdateWorld.
// InitGlobals gives every okra global its initial value; a program calls it after lumen::InitGlobals.
#pragma once

#include "host/keys.h"
#include "runtime/vesper.h"
#include "std/random.h"

namespace okra {

constexpr int kSetLength = 256;
constexpr int kDataLength = 50;

// OKRA_Set slots with a meaning.
constexpr int kSetMusic = 0, kSetSfx = 1;  // volumes 0..10
constexpr int kSetGamesFinished = 5;
constexpr int kSetGameStamp = 6;  // the game number of the last Save
constexpr int kSetInvertLeft = 11, kSetInvertRight = 12;
constexpr int kSetOverscan = 21;  // 0..10, about one per cent per side
constexpr int kSetDebug = 22, kSetScreenshot = 23;
constexpr int kSetLoaded = 100;

// OKRA_Data slots: counts of the last complete period, records drawn, period starts, running counts.
constexpr int kDataUpdates = 1, kDataRenders = 2, kDataDrawn = 3;
constexpr int kDataUpdateStart = 6, kDataRenderStart = 7;
constexpr int kDataUpdateCount = 8, kDataRenderCount = 9;

// OKRA_GameMode's values: the main menu, the update that returns to it, a run, the update that starts one.
constexpr int kModeMenu = 0, kModeToMenu = 1, kModePlaying = 10, kModeToGame = 11;

// The keys UpdateWorld answers in every mode: the frame-rate overlay, screenshot mode, ending the
// program, full screen. Function keys follow F1 in the engine's key space.
constexpr int kKeyF1 = NxKey::F1, kKeyF2 = NxKey::F1 + 1, kKeyF4 = NxKey::F1 + 3, kKeyF11 = NxKey::F1 + 10;

extern Global<Array<int>> OKRA_Set;     // 256 settings
extern Global<Array<float>> OKRA_Data;  // 50 frame counters
extern int HasQuit;                     // 1 if the menus offer a quit action
extern int isOuya;                      // 1 on a television console build
extern int OKRA_Loader;                 // loading-screen step; above 0 while loading
extern int OKRA_GameMode;               // kModeMenu, kModeToMenu, kModePlaying or kModeToGame
extern int OKRA_Seed;                   // the last seed given to the random generator
extern int OKRA_DebugMode;              // 1: the frame-rate overlay is drawn
extern int OKRA_ScreenshotMode;         // 1: the pause button is hidden
extern int OKRA_CanSend, OKRA_GameVersion, OKRA_WebQueue, OKRA_ForceSend;
extern String OKRA_WebReceived;

// Every okra global to its initial value, arrays made fresh: this subsystem's and every other's.
void InitGlobals();
void InitState();

int SetSet(int fs, int fv = -3717);
void SetDefaults();
void Save();
void Load();
// The seed that makes SeedRnd take a clock seed.
constexpr int kSeedFromClock = -37171650;
void SeedRnd(int fseed);
// Where a clock seed comes from (SeedRnd with its time default): the clock, unless a recorded session
// or a test puts its own seeds in place.
extern int (*ClockSeed)();
// Floats in, int out: floor(Rnd(fa, fb + 0.99)), so both ends are reachable for integer arguments.
// Inline, without the library's floor: level generation draws hundreds of thousands of these.
inline int Rand(float fa, float fb) {
    float r = lumen::random::Rnd(fa, fb + 0.99f);
    int i = static_cast<int>(r);
    return r < static_cast<float>(i) ? i - 1 : i;
}

void ShowQuitButton(int fn);
void SetOUYA(int fn);
void AllowMouseAnalogue(int fn);
void MixControls(int mixed);

void UpdateWorld();
// Counts one render into OKRA_Data's render period; called by RenderWorld.
void CountRender();

}  // namespace okra
