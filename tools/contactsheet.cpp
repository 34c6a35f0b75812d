// The contact sheet: every picture strip on one page, each frame on a chequered ground (so that
// transparency shows) with its number, small strips enlarged and large pictures reduced to fit.
#include <algorithm>
#include <string>

#include "tools/generators.h"
#include "tools/palette.h"
#include "tools/truetype.h"

namespace mkdata {
namespace {

constexpr int kPageWidth = 1800;
constexpr int kMargin = 12;
constexpr int kLabelHeight = 14;
constexpr int kTargetCell = 96;  // frames are shown about this large
constexpr int kTitleHeight = 24;

struct Layout {
    int scale = 1, reduce = 1;  // frame shown at size * scale / reduce
    int cellW = 0, cellH = 0, columns = 1, rows = 1;
};

// scale is 96 divided by the larger side, clamped to 1 to 4; a 20-pixel frame gets 4 and an 84 x
// 98 cell. Frames larger than 192 are reduced instead: for 1024, the scale is 1 and reduce is 5,
// so the frame shows at 204 pixels. The two never both exceed 1.
Layout Arrange(const Sheet& s) {
    Layout l;
    int big = std::max(s.FrameWidth(), s.FrameHeight());
    l.scale = std::clamp(kTargetCell / big, 1, 4);
    l.reduce = big > 2 * kTargetCell ? big / (2 * kTargetCell) : 1;
    l.cellW = s.FrameWidth() * l.scale / l.reduce + 4;
    l.cellH = s.FrameHeight() * l.scale / l.reduce + 4 + kLabelHeight;
    // As many columns as fit inside the margins, but no more than there are frames, and at least
    // one even when a cell is wider than the page.
    l.columns = std::max(1, std::min(s.Frames(), (kPageWidth - 2 * kMargin) / l.cellW));
    l.rows = (s.Frames() + l.columns - 1) / l.columns;
    return l;
}

void Chequer(Canvas& c, int x, int y, int w, int h) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) c.Set(x + i, y + j, ((i / 8 + j / 8) % 2) ? Hex(0x2b2838) : Hex(0x363245));
}

void Write(Canvas& page, const TrueTypeFont& face, const std::string& text, int x, int y, float height, Rgba ink) {
    Canvas t = face.Text(text, height);
    for (int j = 0; j < t.Height(); ++j)
        for (int i = 0; i < t.Width(); ++i) page.Blend(x + i, y + j, ink.WithAlpha(t.Get(i, j).a));
}

// A room of each wall style drawn as the game draws a level: 20-pixel tiles twice as large and 32 apart,
// cell by cell (floor, crate, wall) with columns outside and rows inside, then monsters and the hero.
constexpr int kCellPx = 32;
// '#' is wall, '1' to '4' are floor kinds, and 'c', 'h', 'm' and '.' stand on floor kind 1. Each
// row has 9 cells.
const char* const kRoom[7] = {"#########", "#111#222#", "#1c11.m2#", "#11h#222#",
                              "##1###3##", "#444#333#", "#########"};

Canvas LevelPreview(const Sheet& tiles, const Sheet& hero, const Sheet& monsters, int wallStyle) {
    Canvas room(9 * kCellPx, 7 * kCellPx, pal::Ink);
    // Wall styles 0 to 5 use floor sets 1, 2, 3, 1, 2, 3. Floor tiles are frame floorSet * 6 +
    // kind, so style 0 uses frames 7 to 10.
    int floorSet = wallStyle % 3 + 1;
    auto draw = [&](const Sheet& s, int frame, int scale, int cx, int cy) {
        Canvas f = s.Frame(frame).Scaled(scale);
        room.Draw(f, cx - f.Width() / 2, cy - f.Height() / 2);
    };
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 7; ++y) {
            char cell = kRoom[y][x];
            int cx = x * kCellPx + kCellPx / 2, cy = y * kCellPx + kCellPx / 2;
            if (cell != '#') {
                int kind = cell >= '1' && cell <= '4' ? cell - '0' : 1;
                draw(tiles, floorSet * 6 + kind, 2, cx, cy);
            }
            // The crate is drawn over the floor tile already laid in this cell.
            if (cell == 'c') draw(tiles, 24, 2, cx, cy);  // a closed crate
            if (cell == '#') draw(tiles, wallStyle, 2, cx, cy);
        }
    // A second pass, so the hero and monsters lie over every tile, including the walls next to
    // them.
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 7; ++y) {
            int cx = x * kCellPx + kCellPx / 2, cy = y * kCellPx + kCellPx / 2;
            if (kRoom[y][x] == 'h') draw(hero, 12, 2, cx, cy);
            // Styles 0 to 5 give monster frames 0, 4, 8, 12, 16 and 2. Unlike the tiles and the
            // hero, the monster is drawn at scale 1.
            if (kRoom[y][x] == 'm') draw(monsters, 2 * ((wallStyle * 2) % 9), 1, cx, cy);
        }
    return room;
}

// A line of text set as the game sets it: each glyph centred one advance (from the width table) after
// the previous one.
Canvas SetText(const Sheet& font, const std::string& text) {
    // The width is one space advance plus the advance of every character. The extra 64 pixels
    // leave room for the last glyph to overhang.
    int width = GameFontAdvance(' ');  // the framework sets every text after a space
    for (char ch : text) width += GameFontAdvance(static_cast<unsigned char>(ch));
    Canvas line(width + 64, 64);
    int x = GameFontAdvance(' ');
    for (char ch : text) {
        int code = static_cast<unsigned char>(ch);
        // Frame code - 32: the space (frame 0) is never drawn, and codes 33 to 159 use frames 1 to
        // 127.
        if (code > 32 && code < 160) line.Draw(font.Frame(code - 32), x, 0);
        x += GameFontAdvance(code);
    }
    return line;
}

// The pointer points into the vector passed in and stays valid only while that vector is alive and
// unchanged.
const Sheet* Find(const std::vector<WrittenSheet>& sheets, const std::string& name) {
    for (auto& w : sheets)
        if (w.name == name) return &w.sheet;
    return nullptr;
}

}  // namespace

void MakeContactSheet(DataWriter& out, const FontFiles& fonts) {
    TrueTypeFont face(fonts.defaultFace);
    std::vector<WrittenSheet> sheets = out.Sheets();
    // The copy is sorted by name, so the order of sections on the page does not depend on the
    // order of writing.
    std::sort(sheets.begin(), sheets.end(), [](auto& a, auto& b) { return a.name < b.name; });

    const Sheet* tiles = Find(sheets, "545/tiles.png");
    const Sheet* hero = Find(sheets, "545/gfx.png");
    const Sheet* monsters = Find(sheets, "545/nme.png");
    const Sheet* font = Find(sheets, "common/bandwidth.png");
    bool preview = tiles && hero && monsters;
    const std::string sample = "..Loading..  Top 5  Score 004250  \"Crate Crawl\" {quit} [jump] it'll be fine!";
    // The page height is added up in advance with the same amounts by which the drawing below
    // moves y down. The two must stay in step, or sections are cut off or leave empty space.
    int height = kMargin + (preview ? kTitleHeight + 7 * kCellPx + kMargin : 0) +
                 (font ? kTitleHeight + 64 + 32 + kMargin : 0);
    std::vector<Layout> layouts;
    for (auto& w : sheets) {
        layouts.push_back(Arrange(w.sheet));
        height += kTitleHeight + layouts.back().rows * layouts.back().cellH + kMargin;
    }
    Canvas page(kPageWidth, height, Hex(0x16131f));
    int y = kMargin;
    if (preview) {
        Write(page, face, "level preview: the six wall styles with the three floor sets, as the game draws them", kMargin,
              y, 18, pal::Gold);
        y += kTitleHeight;
        for (int style = 0; style < 6; ++style)
            page.Draw(LevelPreview(*tiles, *hero, *monsters, style), kMargin + style * (9 * kCellPx + 6), y);
        y += 7 * kCellPx + kMargin;
    }
    if (font) {
        Write(page, face, "game font set with the framework's widths, at sizes 1 and 0.5", kMargin, y, 18, pal::Gold);
        y += kTitleHeight;
        Canvas line = SetText(*font, sample);
        page.Draw(line, kMargin, y);
        // The half-size copy goes directly under the full line. Its 64-pixel height becomes 32,
        // which accounts for the 64 + 32 above.
        page.Draw(line.Reduced(2), kMargin, y + 64);
        y += 64 + 32 + kMargin;
    }
    for (size_t k = 0; k < sheets.size(); ++k) {
        const Sheet& s = sheets[k].sheet;
        const Layout& l = layouts[k];
        Write(page, face, sheets[k].name + "   " + std::to_string(s.Frames()) + " x " +
                              std::to_string(s.FrameWidth()) + "x" + std::to_string(s.FrameHeight()),
              kMargin, y, 18, pal::Gold);
        y += kTitleHeight;
        for (int f = 0; f < s.Frames(); ++f) {
            int x0 = kMargin + (f % l.columns) * l.cellW, y0 = y + (f / l.columns) * l.cellH;
            Canvas frame = s.Frame(f);
            // Arrange sets at most one of reduce and scale above 1, so only one of these two steps
            // runs.
            if (l.reduce > 1) frame = frame.Reduced(l.reduce);
            if (l.scale > 1) frame = frame.Scaled(l.scale);
            // The chequer is exactly the size of the shown frame, just below the label band.
            Chequer(page, x0, y0 + kLabelHeight, frame.Width(), frame.Height());
            page.Draw(frame, x0, y0 + kLabelHeight);
            // The frame number sits in the label band above the frame.
            Write(page, face, std::to_string(f), x0, y0 - 1, 13, pal::Ash);
        }
        y += l.rows * l.cellH + kMargin;
    }
    // The page is saved as a one-frame sheet of its own size.
    Sheet sheet(page.Width(), page.Height(), 1, 1);
    sheet.Put(0, page);
    out.Picture("contact-sheet.png", sheet, false);
}

}  // namespace mkdata
