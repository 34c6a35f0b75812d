// The framework's screens on the headless host: each update runs the framework step and then the screen
// under test, and the test reads what the update drew. No render runs, so virtual pixels are window
// pixels; the font slot is given a frame count without its strip, so text still makes glyph records.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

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

    // The characters of every glyph drawn by the last update, in drawing order (blanks are not drawn).
    std::string Glyphs() const {
        std::string text;
        for (int n = 0; n < okra::Sprtup; ++n) {
            if (Field(n, okra::kRecKind) == okra::kKindImage && Field(n, okra::kRecImage) == kFontSlot) {
                text += static_cast<char>(Field(n, okra::kRecFrame) + 32);
            }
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
