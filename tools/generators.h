// The generators of the game's data, one per family of files. Each writes its files through the
// DataWriter and records trouble there instead of stopping, so one bad part never hides the rest.
#pragma once

#include <string>

#include "tools/datawriter.h"

namespace mkdata {

struct FontFiles {
    std::string gameFace;     // bold condensed face of the game font and the titles
    std::string defaultFace;  // bold monospaced face of the framework's default font
};

// lumen_font.png and common/bandwidth.png (glyphs and controller button glyphs).
void MakeFonts(DataWriter& out, const FontFiles& fonts);
// 545/gfx.png, 545/tiles.png, 545/nme.png.
void MakeSprites(DataWriter& out);
// Particles, icons, rings, option icons, score board panel and badges in common/ and 545/.
void MakeInterface(DataWriter& out);
// The large pictures: common/OKRALogo.png, 545/logo.png, 545/menu.png.
void MakeArtwork(DataWriter& out, const FontFiles& fonts);
// Sound effects: common/095..099.wav and 545/sfx/0NN.wav.
void MakeEffects(DataWriter& out);
// The tune of a run: 545/sfx/knot.ogg.
void MakeTune(DataWriter& out);
// contact-sheet.png: every picture strip written so far, with frame numbers.
void MakeContactSheet(DataWriter& out, const FontFiles& fonts);

// Advance in font pixels of character code in the game font (the framework's width table).
int GameFontAdvance(int code);

}  // namespace mkdata
