// okra bitmap text. Text lays a string out glyph by glyph with DrawImg, so it only appends draw records;
// a leading space is always measured and advanced, and glyphs off the widened screen still advance.
#include "okra/text.h"

#include "lumen/app.h"
#include "okra/okra.h"
#include "std/math.h"

namespace okra {

int OKRA_Font = 0;
Global<Array<int>> OKRA_FontKern;

namespace {

constexpr int kFirstCode = 32;
constexpr int kKernUsed = 110;     // entries 0..109 (codes 32..141) have widths
constexpr int kWideFontSlot = 65;  // a font in this slot is measured at 64 a character
constexpr int kWideFontAdvance = 64;
constexpr int kWideFontAdjust = 32;   // and drawn 60 apart (28 + 32)
constexpr int kButtonMeasure = 30;    // what an escape and its letter count when measuring
constexpr int kKeyboardButtons = 16;  // keyboard frames follow the joypad ones
constexpr int kBlinkPeriod = 500, kBlinkShown = 200;
constexpr int kMarginOffScreen = 128;
constexpr int kFirstCommonSlot = 70;
constexpr int kFontFrameSize = 64;
constexpr int kMaxFrame = 127;
constexpr int kNoGlyph = -32;      // frame value of a consumed line break: nothing drawn, no advance
constexpr int kVerticalStep = 21;  // the rotated baseline steps 21, not 28, across the text
constexpr int kRstrCopies = 24;
constexpr int kBoxLeft = 11;  // a glyph's advance box starts this far left of its frame's middle (the pen)

int Kern(int v) { return v >= 0 && v < kKernUsed ? OKRA_FontKern.At(v) : 0; }

// The glyph frame of a button letter, before the keyboard offset, and its blink alternate (0 for none).
void ButtonFrames(int letter, int& frame, int& alternate) {
    struct Button {
        char letter;
        int frame, alternate;
    };
    static constexpr Button kButtons[] = {
        {'J', 96, 109},  {'K', 97, 109},  {'L', 98, 109},  {'I', 99, 109}, {'U', 100, 110},
        {'O', 101, 110}, {'Q', 102, 0},   {'E', 103, 0},   {'F', 104, 0},  {'W', 105, 104},
        {'S', 106, 104}, {'A', 107, 104}, {'D', 108, 104},
    };
    frame = letter;
    alternate = 0;
    for (const Button& b : kButtons) {
        if (b.letter == letter) frame = b.frame, alternate = b.alternate;
    }
}

int ButtonFrame(int letter) {
    int frame, alternate;
    ButtonFrames(letter, frame, alternate);
    if (KeyPadMouse == kMethodKeyboard) return frame + kKeyboardButtons;
    if (KeyPadMouse == kMethodJoypad && alternate != 0 &&
        lumen::app::Millisecs() % kBlinkPeriod < kBlinkShown) {
        return alternate;
    }
    return frame;
}

// The width Text centres t by: every advance but the last, each sum truncated to whole pixels (`whole`
// false: not truncated, where Text's pen gets to).
float Measure(const String& t, float sx, bool whole = true) {
    float w = 0;
    for (int i = 0; i < t.Length() - 1; ++i) {
        int c = t.At(i);
        int a = Kern(c - kFirstCode);
        if (OKRA_Font == kWideFontSlot) a = kWideFontAdvance;
        if (c == kButtonEscape) {
            ++i;
            a = kButtonMeasure;
        }
        w = w + sx * static_cast<float>(a);
        if (whole) w = static_cast<float>(static_cast<int>(w));
    }
    return w;
}

}  // namespace

void InitText() {
    OKRA_Font = 0;
    OKRA_FontKern = Array<int>(kFontKernLength);
    for (int c = 33; c <= 126; ++c) OKRA_FontKern.At(c - kFirstCode) = 22;
    auto width = [](const char* chars, int w) {
        for (const char* p = chars; *p; ++p) OKRA_FontKern.At(*p - kFirstCode) = w;
    };
    width(" ", 24);
    width("!',.:;`l|", 9);
    width("i", 11);
    width("()[]", 15);
    width("\"", 17);
    width("j{}", 18);
    width("*", 23);
}

void LoadFont(int fontid, String fFile) {
    DBG_FRAME("LoadFont", fontid, fFile);
    String folder = fontid >= kFirstCommonSlot ? String("common/") : String(OKRA_GameNum) + "/";
    OKRA_Img.At(fontid) = lumen::graphics::LoadImage(folder + fFile + ".png", kFontFrameSize, kFontFrameSize,
                                                     kFontFrames, lumen::graphics::Image::CentreHandle);
    OKRA_ImgD.At(fontid) = kFontFrames;
    OKRA_Font = fontid;
}

int Text(float fx, float fy, String ftxt, float fc, float fcy, float SinAt, float SinPower) {
    DBG_FRAME("Text", fx, fy, ftxt, fc, fcy, SinAt, SinPower);
    using lumen::math::Cos;
    using lumen::math::Sin;
    if (OKRA_Font == 0) return 0;
    String t = String(" ") + ftxt;
    float r = static_cast<float>(static_cast<int>(OKRA_DrawStyle.At(kStyleRot)));
    float sx = OKRA_DrawStyle.At(kStyleSizeX), sy = OKRA_DrawStyle.At(kStyleSizeY);
    float w = Measure(t, sx);

    fcy -= 1;
    fx += (fc / 2) * w * Sin(-90 - r);
    fy -= (fc / 2) * w * Cos(-90 - r);
    fx += (fcy / 2) * Sin(-r) * sx * FontHigh;
    fy -= (fcy / 2) * Cos(-r) * sy * FontHigh;
    float fsx = fx, fsy = fy;
    int l = 0;

    int n = t.Length();
    for (int i = 0; i < n; ++i) {
        int c = t.At(i);
        int v = c - kFirstCode;
        int d = v >= 0 && v < kKernUsed ? OKRA_FontKern.At(v) - FontWide : 0;
        if (OKRA_Font == kWideFontSlot) d = kWideFontAdjust;
        bool hasNext = i + 1 < n;
        if (c == kButtonEscape) {
            if (hasNext) {
                v = ButtonFrame(t.At(++i));
            } else {
                v = kNoGlyph;
            }
            d = FontWide;
        }
        if (c == '\\' && hasNext && t.At(i + 1) == 'n') {
            ++i;
            ++l;
            v = kNoGlyph;
            fx = fsx + Sin(180 - r) * static_cast<float>(l) * sy * static_cast<float>(d + FontWide) +
                 Sin(90 - r) * sx * static_cast<float>(d + FontHigh);
            fy = fsy - Cos(180 - r) * static_cast<float>(l) * sy * static_cast<float>(d + FontHigh);
        }
        if (v > 0 && v <= kMaxFrame && fx > -kMarginOffScreen &&
            fx < static_cast<float>(jscrw + kMarginOffScreen) && fy > -kMarginOffScreen &&
            fy < static_cast<float>(jscrh + kMarginOffScreen)) {
            float y = SinPower > 0 ? fy + SinPower * Sin(SinAt + fx * 0.5f) : fy;
            DrawImg(OKRA_Font, fx, y, v);
        }
        if (v > kNoGlyph) {
            fx += Sin(90 - r) * sx * static_cast<float>(d + FontWide);
            fy -= Cos(90 - r) * sx * static_cast<float>(d + kVerticalStep);
        }
    }
    return static_cast<int>(fx);
}

int TextWidth(const String& ftxt) {
    return static_cast<int>(Measure(String(" ") + ftxt + String(" "), OKRA_DrawStyle.At(kStyleSizeX)));
}

void CentredSpan(float fx, const String& ftxt, float* left, float* right) {
    float sx = OKRA_DrawStyle.At(kStyleSizeX);
    if (ftxt.Length() == 0) {
        *left = *right = fx;
        return;
    }
    // Text starts half the measured width left of fx with the leading space; each glyph's box begins
    // kBoxLeft left of its pen, and the last glyph's pen is where the untruncated measure ends.
    String t = String(" ") + ftxt;
    float start = fx - Measure(t, sx) / 2;
    *left = start + sx * static_cast<float>(Kern(0) - kBoxLeft);
    *right = start + Measure(t, sx, false) +
             sx * static_cast<float>(Kern(ftxt.At(ftxt.Length() - 1) - kFirstCode) - kBoxLeft);
}

void FitText(float fx, float fy, const String& ftxt, float fsize, float fwidth) {
    SetSize(fsize);
    int w = TextWidth(ftxt);
    if (w > fwidth) SetSize(fsize * fwidth / static_cast<float>(w));
    Centred(fx, fy, ftxt);
}

String rstr(String ftxt, int flen, String fpad) {
    DBG_FRAME("rstr", ftxt, flen, fpad);
    String padded;
    for (int i = 0; i < kRstrCopies; ++i) padded += fpad;
    padded += ftxt;
    int from = padded.Length() - flen;
    return padded.Slice(from < 0 ? 0 : from > padded.Length() ? padded.Length() : from);
}

}  // namespace okra
