// okra framework state: the settings and counters, the configuration setters, the update step, and the
// saved text. The three checks of the saved text are folded in 64 bits and wrapped to 32, so a
// hand-edited file with huge values cannot overflow them and every file a correct Save writes agrees.
#include "okra/state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "lumen/app.h"
#include "lumen/audio.h"
#include "lumen/input.h"
#include "okra/okra.h"
#include "std/random.h"

namespace okra {

Global<Array<int>> OKRA_Set;
Global<Array<float>> OKRA_Data;
int HasQuit = 0;
int isOuya = 0;
int OKRA_Loader = 1;
int OKRA_GameMode = 0;
int OKRA_Seed = 123456;
int OKRA_DebugMode = 0;
int OKRA_ScreenshotMode = 0;
int OKRA_CanSend = 1, OKRA_GameVersion = 1, OKRA_WebQueue = 0, OKRA_ForceSend = 0;
String OKRA_WebReceived;

namespace {

constexpr int kSetSaved = 201;  // slots 0..200 go into the saved text
constexpr int kNameLength = 16;
constexpr int kScoreLength = 10000;
constexpr int kScoreCheckBlock = 32;
constexpr int kPauseColumnSlot = 40;
constexpr int kVolumeMax = 10;
constexpr float kMusicVolumeStep = 0.0999f;
constexpr int kDiscardedDraws = 21;
constexpr int kPeriodMillis = 1000;

const char* const kHeader = "OKRA_v2.0";

// The checks: M1 = game number + kCheckOffsetA folds settings and identity; M2 = game number x
// kCheckFactor + kCheckOffsetB folds each score block, every term carrying kCheckAddend.
constexpr int64_t kCheckOffsetA = 7919;
constexpr int64_t kCheckFactor = 31;
constexpr int64_t kCheckOffsetB = 104729;
constexpr int64_t kCheckAddend = 4177;

// A running check folded in 64 bits; Value() is the 32-bit field written to the text. The remainder
// follows the sign of the dividend, as the saved text's rules ask.
class Check {
public:
    explicit Check(int64_t modulus) : modulus(modulus) {}
    void Fold(int64_t v) { c = (c + v) % modulus; }
    int Value() const { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(c))); }
    void Restart() { c = 0; }

private:
    int64_t modulus;
    int64_t c = 0;
};

int64_t ModulusA() { return int64_t{OKRA_GameNum} + kCheckOffsetA; }
int64_t ModulusB() { return int64_t{OKRA_GameNum} * kCheckFactor + kCheckOffsetB; }
int64_t ScoreTerm(int k) { return int64_t{k} + OKRA_Score.At(k) + OKRA_GameNum + kCheckAddend; }

// Reads saved fields in order; a field past the end is missing and leaves its value alone.
class FieldReader {
public:
    explicit FieldReader(const String& text) : fields(text.Split(String("|"))) {}
    const String& First() const { return fields.At(0); }
    bool Has() const { return i < fields.Length(); }
    int Int() const { return fields.At(i).ToInt(); }
    void Next() { ++i; }
    // Reads into `slot` if the field exists; advances either way.
    void Read(int& slot) {
        if (Has()) slot = Int();
        Next();
    }
    // True when the check field exists and differs from `check`; advances either way.
    bool CheckFails(const Check& check) {
        bool failed = Has() && Int() != check.Value();
        Next();
        return failed;
    }

private:
    Array<String> fields;
    int i = 1;
};

void PutField(std::string& out, int v) {
    out += std::to_string(v);
    out += '|';
}

void CountPeriod(int countSlot, int startSlot, int lastSlot) {
    OKRA_Data.At(countSlot) += 1;
    int now = lumen::app::Millisecs();
    if (std::abs(now - static_cast<double>(OKRA_Data.At(startSlot))) >= kPeriodMillis) {
        OKRA_Data.At(lastSlot) = OKRA_Data.At(countSlot);
        OKRA_Data.At(countSlot) = 0;
        OKRA_Data.At(startSlot) = static_cast<float>(now);
    }
}

int ClampVolume(int v) { return v < 0 ? 0 : v > kVolumeMax ? kVolumeMax : v; }

// The settings slots with a range; a loaded value outside it is brought inside (an overscan of -100
// would blank every screen and be saved again).
struct SlotRange {
    int slot, low, high;
};
constexpr SlotRange kSlotRanges[] = {
    {kSetMusic, 0, kVolumeMax}, {kSetSfx, 0, kVolumeMax}, {kSetInvertLeft, 0, 1}, {kSetInvertRight, 0, 1},
    {kSetOverscan, 0, 10},      {kSetDebug, 0, 1},        {kSetScreenshot, 0, 1}, {kSetLoaded, 0, 1},
};

void ClampLoadedSettings() {
    for (const SlotRange& r : kSlotRanges)
        OKRA_Set.At(r.slot) = std::clamp(OKRA_Set.At(r.slot), r.low, r.high);
}

// What the game itself never writes, mended on load so that it is not saved again: name codes outside
// the font become blanks, scores and award counts below zero become zero, and each board's best
// scores stand best first with their award counts beside them. The checks were tested on the text as
// it was; the next Save writes the mended values with checks of their own.
void NormaliseLoadedTables() {
    for (int n = 0; n < kNameLength; ++n)
        if (OKRA_Username.At(n) < 0 || OKRA_Username.At(n) >= kFontFrames) OKRA_Username.At(n) = 0;
    for (int k = 0; k < kScoreLength; ++k) OKRA_Score.At(k) = std::max(OKRA_Score.At(k), 0);
    for (int g = 1; g <= OKRA_Levels && (g + 1) * kScoreBlock <= kScoreLength; ++g) {
        int b = g * kScoreBlock;
        std::array<std::pair<int, int>, kPlaces> places;
        for (int t = 0; t < kPlaces; ++t)
            places[t] = {OKRA_Score.At(b + kBestScores + t), OKRA_Score.At(b + kBestAwards + t)};
        std::stable_sort(places.begin(), places.end(),
                         [](const auto& x, const auto& y) { return x.first > y.first; });
        for (int t = 0; t < kPlaces; ++t) {
            OKRA_Score.At(b + kBestScores + t) = places[t].first;
            OKRA_Score.At(b + kBestAwards + t) = places[t].second;
        }
    }
}

}  // namespace

void InitState() {
    OKRA_Set = Array<int>(kSetLength);
    OKRA_Data = Array<float>(kDataLength);
    HasQuit = 0;
    isOuya = 0;
    OKRA_Loader = 1;
    OKRA_GameMode = kModeMenu;
    OKRA_Seed = 123456;
    OKRA_DebugMode = 0;
    OKRA_ScreenshotMode = 0;
    OKRA_CanSend = 1;
    OKRA_GameVersion = 1;
    OKRA_WebQueue = 0;
    OKRA_WebReceived = String();
    OKRA_ForceSend = 0;
}

void InitGlobals() {
    DBG_FRAME("InitGlobals");
    InitState();
    InitScreen();
    InitText();
    InitControls();
    InitOptions();
    InitCredits();
    InitSound();
    InitWorld();
    InitParticles();
    InitScores();
    InitIdentity();
    InitPause();
}

void CountRender() { CountPeriod(kDataRenderCount, kDataRenderStart, kDataRenders); }

int SetSet(int fs, int fv) {
    DBG_FRAME("SetSet", fs, fv);
    if (fs < 0 || fs >= 250) return 0;
    if (fv != -3717) OKRA_Set.At(fs) = fv;
    return OKRA_Set.At(fs);
}

void SetDefaults() {
    DBG_FRAME("SetDefaults");
    OKRA_Set.At(kSetMusic) = 7;
    OKRA_Set.At(kSetSfx) = 7;
    OKRA_Set.At(kSetInvertLeft) = isOuya == 1 ? 0 : 1;
    OKRA_Set.At(kSetInvertRight) = isOuya == 1 ? 0 : 1;
    OKRA_Set.At(kSetOverscan) = isOuya == 1 ? 5 : 0;
    OKRA_Set.At(kSetDebug) = 0;
}

void Save() {
    DBG_FRAME("Save");
    OKRA_Set.At(kSetGameStamp) = OKRA_GameNum;
    std::string out;
    out.reserve(16 * (kSetSaved + kScoreLength + kScoreLength / kScoreCheckBlock));
    out += kHeader;
    out += '|';

    Check a(ModulusA());
    for (int s = 0; s < kSetSaved; ++s) {
        PutField(out, OKRA_Set.At(s));
        a.Fold(OKRA_Set.At(s));
    }
    PutField(out, a.Value());

    Check b(ModulusA());
    for (int n = 0; n < kNameLength; ++n) {
        PutField(out, OKRA_Username.At(n));
        b.Fold(OKRA_Username.At(n));
    }
    PutField(out, OKRA_UserIDA);
    b.Fold(OKRA_UserIDA);
    PutField(out, OKRA_UserIDB);
    b.Fold(OKRA_UserIDB);
    PutField(out, b.Value());

    Check block(ModulusB());
    for (int k = 0; k < kScoreLength; ++k) {
        PutField(out, OKRA_Score.At(k));
        block.Fold(ScoreTerm(k));
        if (k % kScoreCheckBlock == kScoreCheckBlock - 1) {
            PutField(out, block.Value());
            block.Restart();
        }
    }
    lumen::app::SaveState(String(out.c_str()));
}

void Load() {
    DBG_FRAME("Load");
    FieldReader in(lumen::app::LoadState());
    SetDefaults();
    OKRA_UserIDA = 0;
    NewUser();
    if (in.First() != String(kHeader)) return;

    Check a(ModulusA());
    for (int s = 0; s < kSetSaved; ++s) {
        in.Read(OKRA_Set.At(s));
        a.Fold(OKRA_Set.At(s));
    }
    if (in.CheckFails(a)) SetDefaults();
    ClampLoadedSettings();
    if (OKRA_Set.At(kSetGameStamp) != OKRA_GameNum) {
        SetDefaults();
        return;
    }

    Check b(ModulusA());
    for (int n = 0; n < kNameLength; ++n) {
        in.Read(OKRA_Username.At(n));
        b.Fold(OKRA_Username.At(n));
    }
    in.Read(OKRA_UserIDA);
    b.Fold(OKRA_UserIDA);
    in.Read(OKRA_UserIDB);
    b.Fold(OKRA_UserIDB);
    if (in.CheckFails(b)) {
        OKRA_UserIDA = 0;
        OKRA_UserIDB = 0;
    }
    if (OKRA_UserIDA == 0) NewUser();

    if (isOuya == 0) OKRA_Set.At(kSetOverscan) = 0;
    OKRA_DebugMode = OKRA_Set.At(kSetDebug);
    OKRA_ScreenshotMode = 0;
    OKRA_Set.At(kSetScreenshot) = 0;

    Check block(ModulusB());
    for (int k = 0; k < kScoreLength; ++k) {
        in.Read(OKRA_Score.At(k));
        block.Fold(ScoreTerm(k));
        if (k % kScoreCheckBlock == kScoreCheckBlock - 1 && in.Has()) {
            if (in.CheckFails(block)) {
                for (int z = k - (kScoreCheckBlock - 1); z <= k; ++z) OKRA_Score.At(z) = 0;
            }
            block.Restart();
        }
    }
    NormaliseLoadedTables();
}

int (*ClockSeed)() = lumen::app::Millisecs;

void SeedRnd(int fseed) {
    DBG_FRAME("SeedRnd", fseed);
    OKRA_Seed = fseed == kSeedFromClock ? ClockSeed() : fseed;
    lumen::random::Seed = OKRA_Seed;
    for (int i = 0; i < kDiscardedDraws; ++i) lumen::random::Rnd(0, 10);
}

void ShowQuitButton(int fn) {
    DBG_FRAME("ShowQuitButton", fn);
    HasQuit = fn;
}

void SetOUYA(int fn) {
    DBG_FRAME("SetOUYA", fn);
    isOuya = fn;
    if (fn == 1) {
        HasQuit = 1;
        OKRA_AllowMouseControl = 0;
    }
}

void AllowMouseAnalogue(int fn) {
    DBG_FRAME("AllowMouseAnalogue", fn);
    OKRA_AllowMouseControl = fn;
}

void MixControls(int mixed) {
    DBG_FRAME("MixControls", mixed);
    OKRA_MixControls = mixed;
}

void UpdateWorld() {
    DBG_FRAME("UpdateWorld");
    CountPeriod(kDataUpdateCount, kDataUpdateStart, kDataUpdates);
    if (OKRA_GameMode != kModePlaying) {
        OKRA_Paused = 0;
        OKRA_MenuPos.At(kPauseColumnSlot) = 1;
    }
    if (lumen::input::KeyHit(kKeyF1)) {
        OKRA_DebugMode = OKRA_DebugMode == 0 ? 1 : 0;
        OKRA_Set.At(kSetDebug) = OKRA_DebugMode;
    }
    if (lumen::input::KeyHit(kKeyF2)) {
        OKRA_ScreenshotMode = OKRA_ScreenshotMode == 0 ? 1 : 0;
        OKRA_Set.At(kSetScreenshot) = OKRA_ScreenshotMode;
    }
    if (lumen::input::KeyHit(kKeyF11)) FullscreenFlip();
    if (lumen::input::KeyHit(kKeyF4)) nxError(String());
    EaseClearColour();
    SamplePointer();
    DoControls();
    OKRA_Set.At(kSetMusic) = ClampVolume(OKRA_Set.At(kSetMusic));
    OKRA_Set.At(kSetSfx) = ClampVolume(OKRA_Set.At(kSetSfx));
    lumen::audio::SetMusicVolume(static_cast<float>(OKRA_Set.At(kSetMusic)) * kMusicVolumeStep);
}

}  // namespace okra
