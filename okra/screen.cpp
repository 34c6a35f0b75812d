// okra virtual screen and deferred drawing. Primitives run during the update and only store floats into
// OKRA_Draw; Buffer swaps a finished list into OKRA_Buffer; RenderWorld fits the virtual screen to the
// device and replays OKRA_Buffer through the graphics module, so only RenderWorld makes graphics calls.
#include "okra/screen.h"

#include <algorithm>
#include <cmath>

#include "lumen/app.h"
#include "okra/okra.h"
#include "std/math.h"

namespace okra {

namespace g = lumen::graphics;
using lumen::math::Clamp;

// Current draw style: Append copies slots 0..8 into each new record, and slots 11..17 hold the
// clear colour and the target it eases toward.
Global<Array<float>> OKRA_DrawStyle;
// Records appended during the current update; Sprtup of them are filled, each kRecord floats long.
Global<Array<float>> OKRA_Draw;
// The list RenderWorld replays; Bufferup records, replaced only when Buffer swaps.
Global<Array<float>> OKRA_Buffer;
int Sprtup = 0, Bufferup = 0;

// Virtual screen size, recomputed by FitVirtualScreen on each render that sees a device with
// pixels; 800 x 600 holds only until then.
int jscrw = 800, jscrh = 600;
int OKRA_Orientation = 0;
int RealW = 0, RealH = 0;
float OKRA_Scale = 0;
int OKRA_TargetSize = 800;
int OKRA_iPhoneX = 0;
int OKRA_Fullscreen = 0;

Global<Array<Ref<g::Image>>> OKRA_Img;
Global<Array<float>> OKRA_ImgW, OKRA_ImgH;
Global<Array<int>> OKRA_ImgD;

namespace {

constexpr int kStyleCopied = 9;                 // draw-style slots 0..8 go into every record
constexpr int kRecWidth = 13, kRecHeight = 14;  // a rectangle's; a line's second end is in the same slots
constexpr int kCorners = 6;                     // a triangle's x1, y1 .. x3, y3 from kRecX on
constexpr int kDrawableSlots = 100;             // DrawImg accepts slots 1..99
// LoadImg takes images for slots from 70 up from the "common/" folder and lower slots from the
// game's own folder.
constexpr int kFirstCommonSlot = 70;
// When OKRA_OptCred equals this, FitVirtualScreen divides the device's longer side by
// kOptionsSize, overriding every other fit.
constexpr int kOptionsScreen = 1;
constexpr int kOptionsSize = 800;
// On a device where one side is under half the other, that side spans 1.2 x OKRA_TargetSize
// virtual pixels, and a given fixwidth is widened by 1.25.
constexpr float kElongatedTarget = 1.2f;
constexpr float kElongatedFixWidth = 1.25f;
// ClearDevice paints this many device pixels past each edge.
constexpr float kClearMargin = 128;
// An overscan setting v shrinks the scale by 2v/101 and shifts the picture by 10v along x and 10v
// x ratio along y.
constexpr float kOverscanSteps = 101;
constexpr float kOverscanOffset = 10;
// Each EaseClearColour step closes 1/16 of the gap between the clear colour and its target.
constexpr float kClearEasing = 0.0625f;
constexpr float kOverlaySize = 0.5f;
// Both sides of the window that full screen returns to: the one the player had (the host keeps it).
constexpr int kPlayersWindow = 0;
// Passed unchanged to SetDeviceWindow for full screen and for the window.
constexpr int kFullscreenFlags = 1, kWindowedFlags = 6;
// A quotient of two sizes that is a whole number in exact arithmetic may come out a hair below it.
constexpr double kScreenSlack = 1e-6;

Global<Array<float>> triangleCorners;  // reused by every replayed triangle

// The `count` floats of `a` from `first` on, bounds-checked once at the last of them.
float* Span(const Array<float>& a, int first, int count) {
    // Touching the last float first makes a span that runs past the array fail its bounds check
    // before the raw pointer is handed out.
    a.At(first + count - 1);
    return &a.At(first);
}

// Starts a record with the current style and returns its first float, or -1 when the list is full.
int Append(int kind) {
    // Records 0..kRecordLimit are accepted, 5001 in all; the last starts at float 100000 and ends
    // well inside kDrawLength.
    if (Sprtup > kRecordLimit) return -1;
    // Example: with Sprtup 2 the record starts at float 40.
    int base = Sprtup * kRecord;
    // Copying the style freezes each record's alpha, colour, size, rotation and skew as they were
    // when it was appended; later style calls do not reach it.
    for (int s = 0; s < kStyleCopied; ++s) OKRA_Draw.At(base + s) = OKRA_DrawStyle.At(s);
    OKRA_Draw.At(base + kRecKind) = static_cast<float>(kind);
    ++Sprtup;
    return base;
}

// Takes channels on a 0..1 scale; e.g. 1.2 becomes 255 and -0.1 becomes 0.
void StoreColour(int firstSlot, float r, float g, float b) {
    OKRA_DrawStyle.At(firstSlot) = Clamp(r * 255, 0, 255);
    OKRA_DrawStyle.At(firstSlot + 1) = Clamp(g * 255, 0, 255);
    OKRA_DrawStyle.At(firstSlot + 2) = Clamp(b * 255, 0, 255);
}

// The hue wheel shared by InkRot and BGRot.
void StoreHue(int firstSlot, float fang, float fsat, float fbright) {
    // The three channels use one cosine of fang, phase-shifted by 120 and 240 in fang's own units,
    // scaled by half of fsat and raised by fbright - 0.5.
    StoreColour(firstSlot, 0.5f * fsat * lumen::math::Cos(fang) + fbright - 0.5f,
                0.5f * fsat * lumen::math::Cos(fang + 120) + fbright - 0.5f,
                0.5f * fsat * lumen::math::Cos(fang + 240) + fbright - 0.5f);
}

void ClearDevice() {
    float r = OKRA_DrawStyle.At(kStyleClsRed), gr = OKRA_DrawStyle.At(kStyleClsGreen);
    float b = OKRA_DrawStyle.At(kStyleClsBlue), a = OKRA_DrawStyle.At(kStyleClsAlpha);
    // While paused the device is cleared to opaque black whatever the clear colour.
    if (OKRA_Paused == 1) r = gr = b = 0, a = 1;
    // The identity matrix makes the clear rectangle device pixels, free of the previous frame's
    // scale, skew or overscan.
    g::SetMatrix(1, 0, 0, 1, 0, 0);
    g::SetColor(r, gr, b);
    g::SetAlpha(a);
    // Example: an 800 x 600 device gets a rectangle at -128, -128 of 1056 x 856.
    g::DrawRect(-kClearMargin, -kClearMargin, RealW + 2 * kClearMargin, RealH + 2 * kClearMargin);
}

void ReplayImage(const float* rec) {
    // Slot and frame are stored as floats in the record, so they are floored back to integers.
    int slot = static_cast<int>(std::floor(rec[kRecImage]));
    g::Image* image = OKRA_Img.At(slot);
    int frame = static_cast<int>(std::floor(rec[kRecFrame]));
    // A failed load or a frame the strip does not have is skipped rather than ending the game.
    if (!image || frame < 0 || frame >= image->Frames()) return;
    g::DrawImage(image, rec[kRecX], rec[kRecY], rec[kStyleRot], rec[kStyleSizeX], rec[kStyleSizeY], frame);
}

// Records are replayed in the order they were appended, so a later one paints over an earlier one.
void Replay() {
    for (int n = 0; n < Bufferup; ++n) {
        const float* rec = Span(OKRA_Buffer, n * kRecord, kRecord);
        // Alpha and colour are set for every record, a skew record included.
        g::SetAlpha(rec[kStyleAlpha]);
        g::SetColor(rec[kStyleRed], rec[kStyleGreen], rec[kStyleBlue]);
        switch (static_cast<int>(rec[kRecKind])) {
            case kKindImage:
                ReplayImage(rec);
                break;
            case kKindRect:
                g::DrawRect(rec[kRecX], rec[kRecY], rec[kRecWidth], rec[kRecHeight]);
                break;
            case kKindTriangle:
                // DrawPoly takes an array, so the six corner floats are copied into the shared
                // one.
                for (int i = 0; i < kCorners; ++i) triangleCorners.At(i) = rec[kRecX + i];
                g::DrawPoly(triangleCorners);
                break;
            case kKindLine:
                g::DrawLine(rec[kRecX], rec[kRecY], rec[kRecWidth], rec[kRecHeight]);
                break;
            case kKindSkew:
                // Replaces the whole matrix: OKRA_Scale on the diagonal, the record's skews off
                // it, no translation; it holds for every later record until another skew record.
                g::SetMatrix(OKRA_Scale, rec[kStyleSkewY], rec[kStyleSkewX], OKRA_Scale, 0, 0);
                break;
            // Kinds not listed are skipped.
            default:
                break;
        }
    }
}

}  // namespace

// Fits the virtual screen to a device of RealW x RealH; returns the height-to-width ratio.
float FitVirtualScreen(int fixwidth) {
    // Takes the larger of the two quotients so the longer side spans OKRA_TargetSize: 1600 x 900
    // gives 2.0, so jscrw 800 and jscrh 450.
    double scale = static_cast<double>(RealW) / OKRA_TargetSize;
    if (static_cast<double>(RealH) / OKRA_TargetSize > scale)
        scale = static_cast<double>(RealH) / OKRA_TargetSize;
    OKRA_iPhoneX = 0;
    // RealH / 2 is integer division. Example: 1080 x 2340 has 1080 < 1170, so scale is 2340 / 960
    // = 2.4375, jscrh 960 and jscrw 443.
    if (RealW < RealH / 2) {
        OKRA_iPhoneX = 1;
        scale = RealH / (OKRA_TargetSize * double{kElongatedTarget});
        fixwidth = static_cast<int>(fixwidth * kElongatedFixWidth);
    }
    if (RealH < RealW / 2) {
        OKRA_iPhoneX = 1;
        scale = RealW / (OKRA_TargetSize * double{kElongatedTarget});
        fixwidth = static_cast<int>(fixwidth * kElongatedFixWidth);
    }
    // A positive fixwidth sets the virtual width outright: 1600 pixels with fixwidth 640 gives
    // scale 2.5 and jscrw 640.
    if (fixwidth > 0) scale = static_cast<double>(RealW) / fixwidth;
    if (OKRA_OptCred == kOptionsScreen)
        scale = static_cast<double>(RealW > RealH ? RealW : RealH) / kOptionsSize;
    OKRA_Scale = static_cast<float>(scale);
    // Without the slack, e.g. 1280 / 1.6 could land just below 800 and truncate to 799.
    jscrw = static_cast<int>(RealW / scale + kScreenSlack);
    jscrh = static_cast<int>(RealH / scale + kScreenSlack);
    return static_cast<float>(RealH) / static_cast<float>(RealW);
}

// Must run before any primitive, style call or render, since all of them index the arrays made
// here.
void InitScreen() {
    OKRA_DrawStyle = Array<float>(kStyleLength);
    OKRA_Draw = Array<float>(kDrawLength);
    OKRA_Buffer = Array<float>(kDrawLength);
    Sprtup = Bufferup = 0;
    jscrw = 800, jscrh = 600;
    OKRA_Orientation = 0;
    RealW = RealH = 0;
    OKRA_Scale = 0;
    OKRA_TargetSize = 800;
    OKRA_iPhoneX = 0;
    OKRA_Fullscreen = 0;
    OKRA_Img = Array<Ref<g::Image>>(kImgSlots);
    OKRA_ImgW = Array<float>(kImgSlots);
    OKRA_ImgH = Array<float>(kImgSlots);
    OKRA_ImgD = Array<int>(kImgSlots);
    triangleCorners = Array<float>(kCorners);
}

// Unlike Ink, channels are taken on a 0..255 scale; an fa of -100, the default, keeps the current
// alpha.
void SetCol(float fr, float fg, float fb, float fa) {
    DBG_FRAME("SetCol", fr, fg, fb, fa);
    if (fa == -100) fa = OKRA_DrawStyle.At(kStyleAlpha);
    OKRA_DrawStyle.At(kStyleRed) = Clamp(fr, 0, 255);
    OKRA_DrawStyle.At(kStyleGreen) = Clamp(fg, 0, 255);
    OKRA_DrawStyle.At(kStyleBlue) = Clamp(fb, 0, 255);
    OKRA_DrawStyle.At(kStyleAlpha) = Clamp(fa, 0, 1);
}

void Alpha(float fa) {
    DBG_FRAME("Alpha", fa);
    OKRA_DrawStyle.At(kStyleAlpha) = Clamp(fa, 0, 1);
}

void SetSize(float fx, float fy) {
    DBG_FRAME("SetSize", fx, fy);
    // The default fy of -37171 scales both axes by fx.
    if (fy == -37171) fy = fx;
    OKRA_DrawStyle.At(kStyleSizeX) = fx;
    OKRA_DrawStyle.At(kStyleSizeY) = fy;
}

void SetRot(float fang) {
    DBG_FRAME("SetRot", fang);
    OKRA_DrawStyle.At(kStyleRot) = fang;
}

// An fn outside 1..9 takes the grey entry 0, and fd scales the entry: Ink(2, 0.5) stores 127.5,
// 12.75, 12.75.
void Ink(int fn, float fd) {
    DBG_FRAME("Ink", fn, fd);
    static constexpr float kPalette[10][3] = {
        {0.3f, 0.3f, 0.3f}, {1, 0.1f, 0.1f}, {1, 0.5f, 0.1f}, {1, 1, 0.1f},    {0.1f, 1, 0.1f},
        {0.1f, 1, 1},       {0.1f, 0.1f, 1}, {0.5f, 0.1f, 1}, {1, 0.1f, 0.5f}, {1, 1, 1},
    };
    const float* c = kPalette[fn >= 1 && fn <= 9 ? fn : 0];
    StoreColour(kStyleRed, c[0] * fd, c[1] * fd, c[2] * fd);
}

void InkRot(float fang, float fsat, float fbright, float flit) {
    DBG_FRAME("InkRot", fang, fsat, fbright, flit);
    StoreHue(kStyleRed, fang, fsat, fbright);
}

// Only the clear target changes here; the clear colour reaches it over later EaseClearColour
// steps, while alpha takes effect at once.
void SetCLSCol(int fr, int fg, int fb, float fa) {
    DBG_FRAME("SetCLSCol", fr, fg, fb, fa);
    auto channel = [](int v) { return static_cast<float>(v < 0 ? 0 : v > 255 ? 255 : v); };
    OKRA_DrawStyle.At(kStyleClsTargetRed) = channel(fr);
    OKRA_DrawStyle.At(kStyleClsTargetGreen) = channel(fg);
    OKRA_DrawStyle.At(kStyleClsTargetBlue) = channel(fb);
    OKRA_DrawStyle.At(kStyleClsAlpha) = Clamp(fa, 0, 1);
}

void BGRot(float fang, float fsat, float fbright) {
    DBG_FRAME("BGRot", fang, fsat, fbright);
    StoreHue(kStyleClsTargetRed, fang, fsat, fbright);
    OKRA_DrawStyle.At(kStyleClsAlpha) = 1;
}

// The skew record marks where in the replay order the matrix changes; when the list is full the
// style still changes but no record is stored.
void SetSkew(float fx, float fy) {
    DBG_FRAME("SetSkew", fx, fy);
    OKRA_DrawStyle.At(kStyleSkewX) = fx;
    OKRA_DrawStyle.At(kStyleSkewY) = fy;
    Append(kKindSkew);
}

void ResetDraw() {
    DBG_FRAME("ResetDraw");
    // A zero-skew record is appended only if the list has records and a skew is set, so the
    // replay's matrix goes back to unskewed for what follows.
    if (Sprtup > 0 && (OKRA_DrawStyle.At(kStyleSkewX) != 0 || OKRA_DrawStyle.At(kStyleSkewY) != 0))
        SetSkew(0, 0);
    // Alpha 1, white, size 1 x 1, no rotation and no skew.
    static constexpr float kReset[kStyleCopied] = {1, 255, 255, 255, 1, 1, 0, 0, 0};
    for (int s = 0; s < kStyleCopied; ++s) OKRA_DrawStyle.At(s) = kReset[s];
}

void Rect(float fx, float fy, float fw, float fh, float fcx, float fcy) {
    int r = Append(kKindRect);
    if (r < 0) return;
    // fcx and fcy move the stored corner by half the size per unit: Rect(100, 50, 40, 20, 1, 1)
    // stores 80, 40, i.e. centred on the point.
    OKRA_Draw.At(r + kRecX) = fx - fcx * 0.5f * fw;
    OKRA_Draw.At(r + kRecY) = fy - fcy * 0.5f * fh;
    OKRA_Draw.At(r + kRecWidth) = fw;
    OKRA_Draw.At(r + kRecHeight) = fh;
}

void Triangle(float fx1, float fy1, float fx2, float fy2, float fx3, float fy3) {
    int r = Append(kKindTriangle);
    if (r < 0) return;
    const float corners[kCorners] = {fx1, fy1, fx2, fy2, fx3, fy3};
    for (int i = 0; i < kCorners; ++i) OKRA_Draw.At(r + kRecX + i) = corners[i];
}

void Line(float fx1, float fy1, float fx2, float fy2) {
    int r = Append(kKindLine);
    if (r < 0) return;
    OKRA_Draw.At(r + kRecX) = fx1;
    OKRA_Draw.At(r + kRecY) = fy1;
    OKRA_Draw.At(r + kRecWidth) = fx2;
    OKRA_Draw.At(r + kRecHeight) = fy2;
}

void DrawImg(int fimage, float fx, float fy, int fframe) {
    // Slots outside 1..99 are dropped before a record is used.
    if (fimage < 1 || fimage >= kDrawableSlots) return;
    int frames = OKRA_ImgD.At(fimage);
    // A frame count below 1 is taken as 1 so the modulo below never divides by zero.
    if (frames < 1) frames = 1;
    int r = Append(kKindImage);
    if (r < 0) return;
    OKRA_Draw.At(r + kRecImage) = static_cast<float>(fimage);
    OKRA_Draw.At(r + kRecX) = fx;
    OKRA_Draw.At(r + kRecY) = fy;
    // With 5 frames, frame 12 becomes 2; a negative frame stays negative under % and the replay
    // skips it.
    OKRA_Draw.At(r + kRecFrame) = static_cast<float>(fframe % frames);
}

void LoadImg(int fimage, String fFile, int fFrameWide, int fFrameHigh, int fFrames) {
    DBG_FRAME("LoadImg", fimage, fFile, fFrameWide, fFrameHigh, fFrames);
    // The frame count and sizes are stored before the load is attempted.
    OKRA_ImgD.At(fimage) = fFrames;
    OKRA_ImgW.At(fimage) = static_cast<float>(fFrameWide);
    OKRA_ImgH.At(fimage) = static_cast<float>(fFrameHigh);
    String folder = fimage >= kFirstCommonSlot ? String("common/") : String(OKRA_GameNum) + "/";
    OKRA_Img.At(fimage) =
        g::LoadImage(folder + fFile + ".png", fFrameWide, fFrameHigh, fFrames, g::Image::CentreHandle);
}

void EaseClearColour() {
    for (int c = 0; c < 3; ++c) {
        float& current = OKRA_DrawStyle.At(kStyleClsRed + c);
        // From 0 toward 255 one step gives 15.9375; after n steps 255 x (15/16)^n of the gap
        // remains.
        current -= (current - OKRA_DrawStyle.At(kStyleClsTargetRed + c)) * kClearEasing;
    }
}

void Buffer() {
    DBG_FRAME("Buffer");
    // Particles are appended before the swap so they are part of this frame's list.
    DoParticles();
    if (OKRA_DebugMode == 1) {
        // The overlay draws in the default style, and the reset afterwards keeps it from leaking
        // into the game's next draws.
        ResetDraw();
        SetSize(kOverlaySize);
        String line = String("Update ") + String(static_cast<int>(OKRA_Data.At(kDataUpdates))) +
                      " - Render " + String(static_cast<int>(OKRA_Data.At(kDataRenders))) + " (" +
                      String(static_cast<int>(OKRA_Data.At(kDataDrawn))) + " sprites)";
        Text(16, static_cast<float>(jscrh - 32), line, 0, 0, 0, 0);
        ResetDraw();
    }
    // A list of 15 records or fewer is not swapped: it keeps growing, and the replay keeps the
    // last swapped list.
    if (Sprtup > kSwapThreshold) {
        // One float past the last record is copied as well: 100 records copy 2001 floats.
        int floats = Sprtup * kRecord + 1;
        std::copy_n(Span(OKRA_Draw, 0, floats), floats, Span(OKRA_Buffer, 0, floats));
        Bufferup = Sprtup;
        Sprtup = 0;
    }
}

void RenderWorld(int fixwidth) {
    DBG_FRAME("RenderWorld", fixwidth);
    // Uses the virtual screen left by the previous render, before this render fits it again.
    OKRA_Orientation = jscrw < jscrh ? 1 : 0;
    for (int s = 0; s < kDrawableSlots; ++s) {
        // Keeps every drawable slot's frame count at least 1.
        if (OKRA_ImgD.At(s) < 1) OKRA_ImgD.At(s) = 1;
    }
    // Bufferup itself is lowered, so kDataDrawn below reports the capped count.
    if (Bufferup > kReplayLimit) Bufferup = kReplayLimit;
    CountRender();

    int width = lumen::app::DeviceWidth(), height = lumen::app::DeviceHeight();
    // A minimised window has no pixels: keep the last virtual screen and draw nothing.
    if (width > 0 && height > 0) {
        RealW = width;
        RealH = height;
        float ratio = FitVirtualScreen(fixwidth);
        ClearDevice();
        int overscan = OKRA_Set.At(kSetOverscan);
        // Example: overscan 5 gives OKRA_Scale x (1 - 10/101), about 0.90 of it, and a shift of 50
        // and 50 x ratio.
        float s = OKRA_Scale * (1 - 2 * (overscan / kOverscanSteps));
        g::SetMatrix(s, 0, 0, s, 0, 0);
        g::Translate(overscan * kOverscanOffset, overscan * kOverscanOffset * ratio);
        g::SetBlend(0);
        Replay();
    }
    // Runs even when nothing was drawn, so the next update always starts from the default style.
    ResetDraw();
    // The debug overlay in Buffer shows this count.
    OKRA_Data.At(kDataDrawn) = static_cast<float>(Bufferup);
    EaseScroll();
}

void FullscreenFlip() {
    DBG_FRAME("FullscreenFlip");
    // Full screen takes the desktop mode's size; windowed mode passes kPlayersWindow for both
    // sides.
    OKRA_Fullscreen = OKRA_Fullscreen == 0 ? 1 : 0;
    if (OKRA_Fullscreen == 1) {
        lumen::app::DisplayMode* desktop = lumen::app::DesktopMode();
        lumen::app::SetDeviceWindow(desktop->Width(), desktop->Height(), kFullscreenFlags);
    } else {
        lumen::app::SetDeviceWindow(kPlayersWindow, kPlayersWindow, kWindowedFlags);
    }
}

}  // namespace okra
