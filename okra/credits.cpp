// The credits list and the credits screen: one record of five lines at a time over a zooming backdrop,
// with a fading preview of the records to come. The record starting at OKRA_Creds - 5 is never shown.
#include "okra/credits.h"

#include "lumen/app.h"
#include "okra/okra.h"
#include "std/math.h"

namespace okra {

using lumen::app::Millisecs;
using lumen::math::Cos;
using lumen::math::Sin;

int OKRA_Creds = 0;
Global<Array<String>> OKRA_Cred;
int OKRA_CredTickA = 0;
int OKRA_CredTickB = 0;

namespace {

constexpr int kCredEntries = 1024;
constexpr int kLines = 5;          // entries per record
constexpr int kRecordTicks = 360;  // degrees of OKRA_CredTickA per record
constexpr int kPreviewRows = 17;
constexpr const char* kAuthor = "the Crate Crawl team";
// The captions are centred 96 from the screen's edge: short enough to stay inside it.
constexpr const char* kAuthorHandle = "Crate Crawl team";
constexpr const char* kEngine = "Lumen and okra";

// Layer size: full except around a change of record, when smaller offsets shrink earlier and longer.
float Zoom(float t, float k) {
    float z = Sin(t) * 10 + k;
    return z < 0 ? 0 : (z > 1 ? 1 : z);
}

void Backdrop(float cx, float cy) {
    float t = static_cast<float>(OKRA_CredTickA);
    int ms = Millisecs();
    SetCol(255, 255, 255, 0.1f);
    SetSize(1.9f * Zoom(t, 9));
    DrawImg(91, cx, cy, 3);
    SetCol(255, 255, 0, 0.4f);
    SetSize(1.7f * Zoom(t, 8.5f));
    SetRot(ms / 22.0f);
    DrawImg(91, cx, cy, 1);
    SetCol(255, 128, 0, 0.4f);
    SetSize(1.5f * Zoom(t, 8) * Sin(ms / 27.5f), 1.5f * Zoom(t, 8));
    SetRot(ms / 11.5f);
    DrawImg(91, cx, cy, 0);
    SetCol(0, 128, 255, 0.4f);
    SetSize(1.3f * Zoom(t, 7.5f));
    SetRot(-ms / 15.0f);
    DrawImg(91, cx, cy, 2);
}

// The captions keep clear of their badges: a badge of image 90 is inked to 60 pixels from its centre, so
// at kBadgeSize it reaches kBadgeReach; a caption at size 0.5 reaches 9 above its centre and 12 below.
constexpr float kBadgeSize = 0.8f;
constexpr float kBadgeReach = 48;
constexpr float kCaptionAbove = 9, kCaptionBelow = 12, kCaptionGap = 3;

void Captions() {
    ResetDraw();
    SetSize(0.5f);
    Text(96, 24, String("A Game by"), 1, 1, 0, 0);
    Text(96, 52, String(kAuthorHandle), 1, 1, 0, 0);
    Text(96, 80, String("for"), 1, 1, 0, 0);
    SetSize(kBadgeSize);
    DrawImg(90, 96, 80 + kCaptionBelow + kCaptionGap + kBadgeReach, 10);

    // From the bottom up: the engine's name, its badge, and "Created using" above the badge.
    float x = static_cast<float>(jscrw - 96);
    float engine = static_cast<float>(jscrh) - kCaptionBelow - 12;
    float badge = engine - kCaptionAbove - kCaptionGap - kBadgeReach;
    float created = badge - kBadgeReach - kCaptionGap - kCaptionBelow;
    SetSize(0.5f);
    Text(x, created, String("Created using"), 1, 1, 0, 0);
    SetSize(kBadgeSize);
    DrawImg(90, x, badge, 9);
    SetSize(0.5f);
    Text(x, engine, String(kEngine), 1, 1, 0, 0);
}

// Right-aligned text at the current size: Text puts the centre of the last glyph at the given x, so the
// text goes half a glyph further left to end there.
void TextEndingAt(float right, float y, const String& txt) {
    float half = FontWide * OKRA_DrawStyle.At(kStyleSizeX) / 2;
    Text(right - half, y, txt, 2, 0, 0, 0);
}

}  // namespace

void InitCredits() {
    OKRA_Creds = 0;
    OKRA_Cred = Array<String>(kCredEntries);
    OKRA_CredTickA = 0;
    OKRA_CredTickB = 0;
}

void AddCredit(String ftxt1, String ftxt2, String ftxt3, String ftxt4, String ftxt5, int Specific) {
    DBG_FRAME("okra.AddCredit", ftxt1, ftxt2, ftxt3, ftxt4, ftxt5, Specific);
    OKRA_Creds += kLines;
    int first = OKRA_Creds - kLines;
    if (Specific >= 0) {
        first = Specific * kLines;
        for (int i = OKRA_Creds - 1; i >= first + kLines; --i) OKRA_Cred.At(i) = OKRA_Cred.At(i - kLines);
    }
    const String* lines[kLines] = {&ftxt1, &ftxt2, &ftxt3, &ftxt4, &ftxt5};
    for (int n = 0; n < kLines; ++n) OKRA_Cred.At(first + n) = *lines[n];
}

void DefaultCredits() {
    DBG_FRAME("okra.DefaultCredits");
    constexpr int append = -37171;
    AddCredit("A game by", "", kAuthor, "", "Crate Crawl", append);
    AddCredit("Many thanks to", "", kAuthor, "for the wonderful", "Vesper, Lumen, plinth, okra", append);
    AddCredit("Graphics", "", "Mostly by", "mkdata", "", append);
    AddCredit("Font", "", "DejaVu Sans", "by", "the DejaVu fonts team", append);
    AddCredit("Audio", "Sound Effects", "created with", "mkdata", "tools/mkdata", append);
    AddCredit("Sound Effects", "played with", "OpenAL Soft", "", "", append);
    AddCredit("Music", "Created with", "mkdata", "", "and libvorbis by Xiph.Org", append);
    AddCredit("Built on", "", "GLFW", "Mesa / OpenGL", "OpenAL Soft", append);
    AddCredit("Images and Ogg", "", "stb_image, stb_vorbis", "by", "Sean Barrett", append);
    AddCredit("Special Hello", "to", "you,", "the player", "Thanks for Playing!", append);
    AddCredit("Font based on", "", "Bitstream Vera", "by", "Jim Lyles", append);
    AddCredit("Thanks to", "the GLFW team", "and the Mesa team", "for help with", "windows and OpenGL",
              append);
}

void Credits(int lit) {
    DBG_FRAME("okra.Credits", lit);
    int cx = jscrw / 2, cy = jscrh / 2;

    OKRA_CredTickA += 1;
    if (PlayKey(0, -2) || PlayKey(3, -2) || PlayKey(5, -2) || PlayKey(8, -2)) OKRA_CredTickA += 4;
    if (OKRA_CredTickA > 270) {
        OKRA_CredTickA -= kRecordTicks;
        OKRA_CredTickB += kLines;
        if (OKRA_CredTickB >= OKRA_Creds - kLines) OKRA_CredTickB = 0;
    }

    bool leave = PlayKey(10, -2) || PlayKey(11, -2) || PlayKey(12, -2) || PlayKey(20, -2) || mdAll > 0;
    if (!leave) {
        kdis.At(38) = 0;
    } else if (kdis.At(38) == 0) {
        LockKeys();
        OKRA_OptCred = 0;
        PlaySFX(99, -1, 1, 0);
    }

    ScreenBackdrop(lit);
    Captions();
    Backdrop(static_cast<float>(cx), static_cast<float>(cy));

    ResetDraw();
    float z = Zoom(static_cast<float>(OKRA_CredTickA), 6);
    SetSize(0.75f * z);
    int r = OKRA_CredTickB;
    for (int n = 0; n < kLines; ++n) {
        Text(static_cast<float>(cx), cy + (n - 2) * 32 * z, OKRA_Cred.At(r + n), 1, 1, 0, 0);
    }

    // With no records there is nothing to preview (and no remainder to take).
    ResetDraw();
    SetSize(0.25f);
    for (int i = 0; OKRA_Creds > 0 && i < kPreviewRows; ++i) {
        Alpha((16 - i) * 0.05f);
        String heading = OKRA_Cred.At((r + kLines * i) % OKRA_Creds);
        Text(8, static_cast<float>(jscrh - 192 + 12 * i), heading, 0, 1, 0, 0);
    }

    ResetDraw();
    SetSize(0.5f);
    float right = static_cast<float>(jscrw - 4);
    TextEndingAt(right, 4, String("Plays : ") + String(OKRA_Set.At(5)));
    String size = String(lumen::app::DeviceWidth()) + String(":") + String(lumen::app::DeviceHeight());
    TextEndingAt(right, 26, size);
}

}  // namespace okra
