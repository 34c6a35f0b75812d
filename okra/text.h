// okra bitmap text: glyphs from a 128-frame font strip drawn one DrawImg record each, laid out along a
// possibly rotated baseline with the width table OKRA_FontKern, waves, line breaks and button glyphs.
#pragma once

#include "runtime/vesper.h"

namespace okra {

constexpr int FontWide = 28;  // nominal cell width in font pixels
constexpr int FontHigh = 44;  // line height in font pixels
constexpr int kFontFrames = 128;
constexpr int kFontKernLength = 112;
constexpr int kButtonEscape = 172;  // the next character names a controller button

extern int OKRA_Font;                     // image slot of the current font; 0 for none
extern Global<Array<int>> OKRA_FontKern;  // 112 advance widths of codes 32..143

void InitText();

void LoadFont(int fontid, String fFile);
int Text(float fx, float fy, String ftxt, float fc = 0, float fcy = 0, float SinAt = 0, float SinPower = 0);
// Text centred on (fx, fy) along both axes, without a wave.
inline int Centred(float fx, float fy, const String& ftxt) { return Text(fx, fy, ftxt, 1, 1, 0, 0); }
// The width Text gives ftxt at the current size, glyphs' outer halves aside.
int TextWidth(const String& ftxt);
// Where the glyphs of ftxt lie across when Centred on fx, unrotated, at the current size: the span of
// their advance boxes, which hold their ink but for its outline.
void CentredSpan(float fx, const String& ftxt, float* left, float* right);
// Centred text at size fsize, or smaller so that it is at most fwidth wide; leaves that size set.
void FitText(float fx, float fy, const String& ftxt, float fsize, float fwidth);
String rstr(String ftxt, int flen, String fpad);

}  // namespace okra
