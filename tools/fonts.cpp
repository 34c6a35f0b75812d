// The two font strips. The game font has 128 frames of 64 x 64: frame n is character n + 32, drawn white
// with a dark outline and centred in its advance box, whose width is the framework's width table; frames
// 96..110 are gamepad button glyphs and 112..126 the same controls as keyboard key caps.
#include <algorithm>
#include <cmath>
#include <string>

#include "tools/generators.h"
#include "tools/palette.h"
#include "tools/pixelart.h"
#include "tools/truetype.h"

namespace mkdata {

int GameFontAdvance(int code) {
    switch (code) {
        case ' ': return 24;
        case '!': case '\'': case ',': case '.': case ':': case ';': case '`': case 'l': case '|': return 9;
        case 'i': return 11;
        case '(': case ')': case '[': case ']': return 15;
        case '"': return 17;
        case 'j': case '{': case '}': return 18;
        case '*': return 23;
        default: return code >= 33 && code <= 126 ? 22 : 0;
    }
}

namespace {

constexpr int kCell = 64;            // game font frame size
constexpr int kPenLeft = 32 - 11;    // the advance box starts 11 left of the middle: glyphs 22 wide sit centred
constexpr int kBaseline = 44;        // with a 44-pixel line centred in the frame
constexpr int kCapHeight = 26;
constexpr int kOutline = 2;          // outline radius in pixels
constexpr int kDrop = 1;             // the outline reaches this much further down: a hint of shadow
constexpr int kGap = 4;              // free pixels between the white ink of neighbouring glyphs
constexpr int kButtonFrame = 96;     // first gamepad button glyph; key caps follow 16 frames later
constexpr int kKeyCapOffset = 16;

// White ink with its dark outline: the coverage grown by a disc of radius kOutline, stretched down by kDrop.
Canvas Outlined(const Canvas& mask) {
    constexpr int r = kOutline;
    Canvas halo(mask.Width(), mask.Height());
    for (int y = 0; y < mask.Height(); ++y)
        for (int x = 0; x < mask.Width(); ++x) {
            int best = 0;
            for (int dy = -r; dy <= r + kDrop; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    int ey = std::clamp(dy, -r, r);
                    if (dx * dx + ey * ey > r * r + 1) continue;
                    best = std::max<int>(best, mask.Get(x - dx, y - dy).a);
                }
            if (best) halo.Set(x, y, pal::Ink.WithAlpha(uint8_t(best)));
        }
    halo.Draw(mask, 0, 0);
    return halo;
}

Canvas GameGlyph(const TrueTypeFont& face, int code) {
    Canvas frame(kCell, kCell);
    int advance = GameFontAdvance(code);
    float height = kCapHeight / std::max(face.CapHeight(1.0f), 0.01f);
    GlyphMask g = face.Glyph(code, height);
    if (g.mask.Width() == 0) return frame;
    int target = std::max(advance - kGap, 4);
    if (g.mask.Width() > target) g = face.Glyph(code, height, float(target) / g.mask.Width());
    Canvas mask(kCell, kCell);
    int left = kPenLeft + (advance - g.mask.Width()) / 2;
    mask.Draw(g.mask, left, kBaseline + g.top);
    return Outlined(mask);
}

// A label for a button glyph, centred on (cx, cy).
void Label(Canvas& c, const TrueTypeFont& face, const std::string& text, float cx, float cy, float cap, Rgba ink) {
    float height = cap / std::max(face.CapHeight(1.0f), 0.01f);
    Canvas t = face.Text(text, height);
    if (t.Width() == 0) return;
    // Trim to the inked box so that centring is exact.
    int x0 = t.Width(), x1 = -1, y0 = t.Height(), y1 = -1;
    for (int y = 0; y < t.Height(); ++y)
        for (int x = 0; x < t.Width(); ++x)
            if (t.Get(x, y).a > 60) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    if (x1 < 0) return;
    int left = int(std::lround(cx - (x1 - x0 + 1) / 2.0f)), top = int(std::lround(cy - (y1 - y0 + 1) / 2.0f));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) c.Blend(left + x - x0, top + y - y0, ink.WithAlpha(t.Get(x, y).a));
}

enum class Pad { FaceButton, Shoulder, Trigger, DPad, Pressed, PressedShoulder };

// A gamepad glyph: coloured face buttons, shoulder and trigger shapes, and the d-pad with one arm lit.
Canvas GamepadGlyph(const TrueTypeFont& face, Pad kind, const std::string& label, Rgba colour, int litArm = -1) {
    Canvas c(kCell, kCell);
    const float cx = 32, cy = 32;
    switch (kind) {
        case Pad::FaceButton:
        case Pad::Pressed: {
            bool down = kind == Pad::Pressed;
            c.FillCircle(cx, cy + 2, 20, pal::Ink);
            c.FillCircle(cx, cy + 2, 18, Darker(colour));
            c.FillCircle(cx, cy + (down ? 2 : 0), 18, colour);
            if (!down) c.FillEllipse(cx - 6, cy - 8, 6, 3, Lighter(colour));  // the shine
            if (!label.empty()) Label(c, face, label, cx, cy + (down ? 2 : 0), 16, pal::White);
            break;
        }
        case Pad::Shoulder:
        case Pad::PressedShoulder: {
            bool down = kind == Pad::PressedShoulder;
            c.FillRect(6, 17, 52, 30, pal::Ink);
            c.FillEllipse(10, 32, 6, 15, pal::Ink);
            c.FillEllipse(54, 32, 6, 15, pal::Ink);
            c.FillRect(8, 21 + (down ? 2 : 0), 48, 22, down ? Darker(colour) : colour);
            c.FillRect(8, 21 + (down ? 2 : 0), 48, 4, down ? colour : Lighter(colour));
            if (!label.empty()) Label(c, face, label, cx, cy + 1, 13, pal::White);
            break;
        }
        case Pad::Trigger: {
            std::vector<float> outer = {14, 52, 14, 22, 20, 12, 44, 12, 50, 22, 50, 52};
            std::vector<float> inner = {17, 49, 17, 23, 22, 15, 42, 15, 47, 23, 47, 49};
            c.FillPolygon(outer, pal::Ink);
            c.FillPolygon(inner, colour);
            c.FillRect(20, 16, 24, 4, Lighter(colour));
            Label(c, face, label, cx, 35, 13, pal::White);
            break;
        }
        case Pad::DPad: {
            c.FillRect(21, 8, 22, 48, pal::Ink);
            c.FillRect(8, 21, 48, 22, pal::Ink);
            c.FillRect(24, 11, 16, 42, pal::Stone);
            c.FillRect(11, 24, 42, 16, pal::Stone);
            const int arm[4][2] = {{24, 11}, {24, 37}, {11, 24}, {37, 24}};  // up, down, left, right
            if (litArm >= 0) c.FillRect(arm[litArm][0], arm[litArm][1], 16, 16, colour);
            c.FillCircle(31.5f, 31.5f, 4, pal::Slate);
            // Arrow heads on every arm.
            const float tips[4][6] = {{32, 13, 27, 20, 37, 20}, {32, 51, 27, 44, 37, 44},
                                      {13, 32, 20, 27, 20, 37}, {51, 32, 44, 27, 44, 37}};
            for (int a = 0; a < 4; ++a)
                c.FillPolygon({tips[a][0], tips[a][1], tips[a][2], tips[a][3], tips[a][4], tips[a][5]},
                              a == litArm ? pal::White : pal::Ash);
            break;
        }
    }
    return c;
}

// A keyboard key cap with its letter; pressed caps sit lower and show no side.
Canvas KeyCap(const TrueTypeFont& face, const std::string& label, bool pressed, int x = 10, int y = 10, int w = 44,
              int h = 44) {
    Canvas c(kCell, kCell);
    int lift = pressed ? 0 : 5;
    c.FillRect(x, y, w, h, pal::Ink);
    c.FillRect(x + 2, y + 2, w - 4, h - 4, pal::Stone);
    c.FillRect(x + 2, y + 2 + (pressed ? 3 : 0), w - 4, h - 4 - lift - (pressed ? 3 : 0), pressed ? pal::Ash : pal::Mist);
    c.FillRect(x + 2, y + 2 + (pressed ? 3 : 0), w - 4, 2, pal::White);
    if (!label.empty())
        Label(c, face, label, x + w / 2.0f, y + (h - lift) / 2.0f + (pressed ? 2 : 0), std::min(h, w) * 0.4f, pal::Ink);
    return c;
}

// The movement keys as one glyph: four small caps in the arrow-key layout.
Canvas ArrowCluster(const TrueTypeFont& face) {
    Canvas c(kCell, kCell);
    const char* names[4] = {"W", "A", "S", "D"};
    const int pos[4][2] = {{22, 6}, {3, 29}, {22, 29}, {41, 29}};
    for (int k = 0; k < 4; ++k) c.Draw(KeyCap(face, names[k], false, pos[k][0], pos[k][1], 20, 22), 0, 0);
    return c;
}

void MakeGameFont(DataWriter& out, const TrueTypeFont& face) {
    Sheet sheet(kCell, kCell, 128, 16);
    for (int code = 33; code <= 126; ++code) sheet.Put(code - 32, GameGlyph(face, code));

    const std::string face4[4] = {"A", "B", "X", "Y"};
    const Rgba colours[4] = {pal::Leaf, pal::Red, pal::Sky, pal::Amber};
    for (int b = 0; b < 4; ++b) sheet.Put(kButtonFrame + b, GamepadGlyph(face, Pad::FaceButton, face4[b], colours[b]));
    sheet.Put(kButtonFrame + 4, GamepadGlyph(face, Pad::Shoulder, "LB", pal::Stone));
    sheet.Put(kButtonFrame + 5, GamepadGlyph(face, Pad::Shoulder, "RB", pal::Stone));
    sheet.Put(kButtonFrame + 6, GamepadGlyph(face, Pad::Trigger, "LT", pal::Stone));
    sheet.Put(kButtonFrame + 7, GamepadGlyph(face, Pad::Trigger, "RT", pal::Stone));
    sheet.Put(kButtonFrame + 8, GamepadGlyph(face, Pad::DPad, "", pal::Gold));
    for (int arm = 0; arm < 4; ++arm) sheet.Put(kButtonFrame + 9 + arm, GamepadGlyph(face, Pad::DPad, "", pal::Gold, arm));
    sheet.Put(kButtonFrame + 13, GamepadGlyph(face, Pad::Pressed, "", pal::Stone));
    sheet.Put(kButtonFrame + 14, GamepadGlyph(face, Pad::PressedShoulder, "", pal::Stone));

    const std::string keys[13] = {"J", "K", "L", "I", "U", "O", "Q", "E", "", "W", "S", "A", "D"};
    for (int k = 0; k < 13; ++k)
        sheet.Put(kButtonFrame + kKeyCapOffset + k, k == 8 ? ArrowCluster(face) : KeyCap(face, keys[k], false));
    sheet.Put(kButtonFrame + kKeyCapOffset + 13, KeyCap(face, "", true));
    sheet.Put(kButtonFrame + kKeyCapOffset + 14, KeyCap(face, "", true, 4, 14, 56, 36));
    out.Picture("common/bandwidth.png", sheet);
}

// The framework's default font: 96 monospaced glyphs in one row, each with a clear column either side.
void MakeDefaultFont(DataWriter& out, const TrueTypeFont& face) {
    constexpr float kHeight = 17;
    constexpr int kGlyphW = 10, kGlyphH = 18, kBase = 14;
    Sheet sheet(kGlyphW + 2, kGlyphH, 96, 96);
    for (int code = 32; code < 127; ++code) {  // 127 is no character: its frame stays empty
        GlyphMask g = face.Glyph(code, kHeight);
        Canvas frame(kGlyphW + 2, kGlyphH);
        Canvas inner(kGlyphW, kGlyphH);
        inner.Draw(g.mask, g.left, kBase + g.top);
        frame.Paste(inner, 1, 0);
        sheet.Put(code - 32, frame);
    }
    out.Picture("lumen_font.png", sheet);
}

}  // namespace

void MakeFonts(DataWriter& out, const FontFiles& fonts) {
    TrueTypeFont gameFace(fonts.gameFace), defaultFace(fonts.defaultFace);
    if (!gameFace.Valid()) out.Fail("cannot read the font " + fonts.gameFace);
    if (!defaultFace.Valid()) out.Fail("cannot read the font " + fonts.defaultFace);
    if (!gameFace.Valid() || !defaultFace.Valid()) return;
    MakeGameFont(out, gameFace);
    MakeDefaultFont(out, defaultFace);
}

}  // namespace mkdata
