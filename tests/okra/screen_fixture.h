// The framework's screens on the headless host: each update runs the framework step and then the screen
// under test, and the test reads what the update drew. No render runs, so virtual pixels are window
// pixels; the image slots get their frame geometry without their strips, so text still makes glyph
// records and buttons have their size.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "lumen/app.h"
#include "tests/okra/framework_host.h"

class ScreenTest : public OkraHostTest {
protected:
    // Each test saves into a directory of its own: the saved state is "./.vesperstate".
    void SetUp() override {
        char* cwd = getcwd(nullptr, 0);
        previousDir = cwd;
        free(cwd);
        std::string dir = testing::TempDir() + "okra-screens-XXXXXX";
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        OkraHostTest::SetUp();
        okra::OKRA_Font = kFontSlot;
        okra::OKRA_ImgD.At(kFontSlot) = okra::kFontFrames;
        // The strips the screens draw, as the game loads them: slot, frame size, frame count.
        for (auto [slot, size, frames] :
             {std::tuple{74, 32, 16}, {81, 68, 49}, {82, 256, 1}, {90, 128, 16}, {91, 256, 4}}) {
            okra::OKRA_ImgW.At(slot) = okra::OKRA_ImgH.At(slot) = static_cast<float>(size);
            okra::OKRA_ImgD.At(slot) = frames;
        }
        app->onUpdate = [this] {
            okra::Sprtup = 0;
            okra::ResetDraw();
            okra::UpdateWorld();
            if (screen) screen();
        };
        host.Start();
    }

    void TearDown() override { ASSERT_EQ(chdir(previousDir.c_str()), 0); }

    // The fields of the saved text ("|"-separated; field 1 + n is OKRA_Set[n]).
    Array<String> SavedFields() const { return lumen::app::LoadState().Split(String("|")); }

    struct Glyph {
        char c;
        float x, y, red, green, blue;
    };
    // Every glyph drawn by the last update, in drawing order (blanks are not drawn).
    std::vector<Glyph> GlyphRecords() const {
        std::vector<Glyph> glyphs;
        for (int n = 0; n < okra::Sprtup; ++n) {
            if (Field(n, okra::kRecKind) == okra::kKindImage && Field(n, okra::kRecImage) == kFontSlot) {
                glyphs.push_back({static_cast<char>(Field(n, okra::kRecFrame) + 32), Field(n, okra::kRecX),
                                  Field(n, okra::kRecY), Field(n, okra::kStyleRed),
                                  Field(n, okra::kStyleGreen), Field(n, okra::kStyleBlue)});
            }
        }
        return glyphs;
    }
    // The characters of the glyphs whose centres lie in the rectangle, in drawing order.
    std::string Glyphs(float left = -1e9f, float top = -1e9f, float right = 1e9f, float bottom = 1e9f) const {
        std::string text;
        for (const Glyph& g : GlyphRecords()) {
            if (g.x >= left && g.x <= right && g.y >= top && g.y <= bottom) text += g.c;
        }
        return text;
    }
    bool Shows(const std::string& text) const { return Glyphs().find(text) != std::string::npos; }

    // How many records of the last update drew `frame` of image `slot`.
    int Drawn(int slot, int frame) const {
        int count = 0;
        for (int n = 0; n < okra::Sprtup; ++n) {
            count += Field(n, okra::kRecKind) == okra::kKindImage && Field(n, okra::kRecImage) == slot &&
                     Field(n, okra::kRecFrame) == frame;
        }
        return count;
    }

    float Field(int record, int field) const { return okra::OKRA_Draw.At(record * okra::kRecord + field); }

    // Loads the interface sounds, so that playing one takes a channel (OKRA_LChan moves).
    void LoadInterfaceSounds() {
        for (int slot : {96, 98, 99}) okra::LoadSFX(slot);
    }

    void Press(int key, int updates = 1) {
        host.PressKey(key);
        host.RunLoops(updates);
    }
    void Release(int key, int updates = 1) {
        host.ReleaseKey(key);
        host.RunLoops(updates);
    }
    void Tap(float x, float y) {
        host.MoveMouse(x, y);
        host.PressMouse(0);
        host.RunLoops(1);
        host.ReleaseMouse(0);
        host.RunLoops(1);
    }

    static constexpr int kFontSlot = 99;
    std::function<void()> screen;
    std::string previousDir;
};
