// okra virtual screen and deferred drawing: the draw style, primitives that append fixed 20-float
// records to OKRA_Draw during an update, Buffer's swap into OKRA_Buffer, and RenderWorld's replay.
// A primitive only stores floats: it allocates nothing and makes no graphics call.
#pragma once

#include "lumen/graphics.h"
#include "runtime/vesper.h"

namespace okra {

constexpr int kStyleLength = 50;
constexpr int kDrawLength = 150000;
constexpr int kRecord = 20;         // floats per draw record
constexpr int kRecordLimit = 5000;  // a primitive is ignored once Sprtup is above this
constexpr int kReplayLimit = 4999;  // records replayed at most
constexpr int kSwapThreshold = 15;  // Buffer swaps only lists longer than this
constexpr int kImgSlots = 150;

// OKRA_DrawStyle slots; slots 0..8 are copied into every record.
constexpr int kStyleAlpha = 0, kStyleRed = 1, kStyleGreen = 2, kStyleBlue = 3;
constexpr int kStyleSizeX = 4, kStyleSizeY = 5, kStyleRot = 6, kStyleSkewX = 7, kStyleSkewY = 8;
constexpr int kStyleClsRed = 11, kStyleClsGreen = 12, kStyleClsBlue = 13, kStyleClsAlpha = 14;
constexpr int kStyleClsTargetRed = 15, kStyleClsTargetGreen = 16, kStyleClsTargetBlue = 17;

// Record fields after the style copy.
constexpr int kRecKind = 9, kRecImage = 10, kRecX = 11, kRecY = 12, kRecFrame = 13;
constexpr int kKindImage = 1, kKindRect = 2, kKindTriangle = 4, kKindLine = 5, kKindSkew = 101;

extern Global<Array<float>> OKRA_DrawStyle;  // 50
extern Global<Array<float>> OKRA_Draw;       // 150000: records of the current update
extern Global<Array<float>> OKRA_Buffer;     // 150000: records the render replays
extern int Sprtup, Bufferup;

extern int jscrw, jscrh;      // the virtual screen; its longer side is OKRA_TargetSize
extern int OKRA_Orientation;  // 1 when the previous render's virtual screen was portrait
extern int RealW, RealH;      // device size read by the last render
extern float OKRA_Scale;      // real pixels per virtual pixel; 0 until the first render
extern int OKRA_TargetSize;   // 800
extern int OKRA_iPhoneX;      // 1 while one side is less than half the other
extern int OKRA_Fullscreen;

extern Global<Array<Ref<lumen::graphics::Image>>> OKRA_Img;  // 150, null until loaded
extern Global<Array<float>> OKRA_ImgW, OKRA_ImgH;            // 150 frame sizes as given at load
extern Global<Array<int>> OKRA_ImgD;                         // 150 frame counts

void InitScreen();
// Fits the virtual screen to a device of RealW x RealH, as each render does; the height-to-width ratio.
float FitVirtualScreen(int fixwidth);

void SetCol(float fr, float fg, float fb, float fa = -100);
void Alpha(float fa);
void SetSize(float fx, float fy = -37171);
void SetRot(float fang);
void Ink(int fn, float fd);
void InkRot(float fang, float fsat, float fbright, float flit);
void SetCLSCol(int fr, int fg, int fb, float fa);
void BGRot(float fang, float fsat, float fbright);
void SetSkew(float fx, float fy);
void ResetDraw();

void Rect(float fx, float fy, float fw, float fh, float fcx = 0, float fcy = 0);
void Triangle(float fx1, float fy1, float fx2, float fy2, float fx3, float fy3);
void Line(float fx1, float fy1, float fx2, float fy2);
void DrawImg(int fimage, float fx, float fy, int fframe);
void LoadImg(int fimage, String fFile, int fFrameWide, int fFrameHigh, int fFrames);

// Eases the clear colour one step toward its target; called by UpdateWorld.
void EaseClearColour();
void Buffer();
void RenderWorld(int fixwidth);
void FullscreenFlip();

}  // namespace okra
