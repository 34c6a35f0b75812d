// Any bytes as the saved text (after the header when the first byte is odd), through Load: it never fails, every loaded setting stays in its range,
// name codes within the font and each board best first without negative scores; what Save then writes
// loads back to the very same text.
#include <cstdint>
#include <cstdlib>

#include "fuzz/flags.h"
#include "host/headless.h"
#include "lumen/lumen.h"
#include "okra/okra.h"

namespace {

// The saved state kept in memory, so that no input touches the disk.
class TextHost : public NxHeadlessGame {
public:
    String LoadState() override { return text; }
    int SaveState(const String& state) override {
        text = state;
        return 0;
    }
    String text;
};

constexpr int kGame = 545;
constexpr const char* kHeader = "OKRA_v2.0|";

bool Within(int v, int low, int high) { return v >= low && v <= high; }

void CheckLoaded() {
    using namespace okra;
    bool ok = Within(OKRA_Set.At(kSetMusic), 0, 10) && Within(OKRA_Set.At(kSetSfx), 0, 10) &&
              Within(OKRA_Set.At(kSetInvertLeft), 0, 1) && Within(OKRA_Set.At(kSetInvertRight), 0, 1) &&
              OKRA_Set.At(kSetOverscan) == 0 && Within(OKRA_Set.At(kSetDebug), 0, 1) &&
              OKRA_Set.At(kSetScreenshot) == 0 && Within(OKRA_Set.At(kSetLoaded), 0, 1);
    for (int n = 0; n < 16; ++n) ok = ok && Within(OKRA_Username.At(n), 0, kFontFrames - 1);
    for (int k = 0; k < 10000; ++k) ok = ok && OKRA_Score.At(k) >= 0;
    for (int g = 1; g <= OKRA_Levels; ++g)
        for (int t = 1; t < kPlaces; ++t)
            ok = ok && OKRA_Score.At(g * kScoreBlock + t - 1) >= OKRA_Score.At(g * kScoreBlock + t);
    if (!ok) std::abort();
}

// What Load reads into, as a fresh start has it (the rest of the framework's state is left as made once).
void Forget() {
    using namespace okra;
    for (int s = 0; s < kSetLength; ++s) OKRA_Set.At(s) = 0;
    for (int n = 0; n < 16; ++n) OKRA_Username.At(n) = 0;
    OKRA_UserIDA = OKRA_UserIDB = 0;
    for (int k = 0; k < 10000; ++k) OKRA_Score.At(k) = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzDefaultFlags(argc, argv, {"-detect_leaks=0", "-max_len=262144"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TextHost* host = [] {
        auto* h = new TextHost;  // made before the globals, so the app module finds it
        lumen::InitGlobals();
        okra::InitGlobals();
        okra::SetGameNumber(kGame);
        return h;
    }();
    // An odd first byte puts the header before the rest, so that most inputs reach the fields.
    if (size == 0) return 0;
    String text = String::Load(data + 1, static_cast<int>(size - 1));
    host->text = data[0] & 1 ? String(kHeader) + text : text;
    Forget();
    okra::Load();
    CheckLoaded();
    if (host->text.StartsWith(String(kHeader))) {  // else nothing beyond the defaults was loaded
        okra::Save();
        String saved = host->text;
        Forget();
        okra::Load();
        okra::Save();
        if (host->text != saved) std::abort();
    }
    gc_collect();
    return 0;
}
