// A small program on the whole stack: a window, the hero strip turning and growing, text in the
// framework's default font, a marker square, and the shot sound on the space key. Closing the window
// ends it (exit code 0).
#include "host/glfwgame.h"
#include "lumen/lumen.h"

namespace {

using namespace lumen;

class Demo : public app::App {
public:
    void mark() override {
        App::mark();
        gc_mark_q(hero);
        gc_mark_q(shot);
    }

    void OnCreate() override {
        DBG_FRAME("Demo.OnCreate", this);
        app::SetUpdateRate(60);
        hero = graphics::LoadImage(String("545/gfx.png"), 20, 20, 36, graphics::Image::CentreHandle);
        shot = audio::LoadSound(String("545/sfx/002.wav"));
        if (!hero || !shot) Error(String("the demo needs its data folder beside it"));
    }

    void OnUpdate() override {
        DBG_FRAME("Demo.OnUpdate", this);
        angle += 2;
        if (input::KeyHit(NxKey::Space)) {
            audio::PlaySound(shot, 0, 0);
            Print(String("shot"));
        }
    }

    void OnRender() override {
        DBG_FRAME("Demo.OnRender", this);
        graphics::Cls(20, 24, 40);
        graphics::SetColor(255, 0, 255);
        graphics::DrawRect(560, 400, 40, 40);
        graphics::SetColor(255, 255, 255);
        int frame = static_cast<int>(angle / 20) % 3;  // walking down
        graphics::DrawImage(hero, 320, 240, angle, 6, 6, 12 + frame);
        DrawText(String("LUMEN DEMO"), 40, 40, 3);
    }

    // One glyph frame per character, `scale` times its size.
    static void DrawText(const String& text, float x, float y, float scale) {
        graphics::Image* font = graphics::GetFont();
        for (int i = 0; i < text.Length(); ++i) {
            graphics::DrawImage(font, x + i * font->Width() * scale, y, 0, scale, scale,
                                text[i] - graphics::context->firstChar);
        }
    }

    Ref<graphics::Image> hero;
    Ref<audio::Sound> shot;
    float angle = 0;
};

}  // namespace

void nxInit() { lumen::InitGlobals(); }

int nxMain() {
    new Demo;
    return 0;
}
