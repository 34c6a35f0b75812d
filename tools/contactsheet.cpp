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
constexpr int kMaxFrames = 160;  // strips with more frames (the logo pieces) are shown as the whole picture

struct Layout {
    int scale = 1, reduce = 1;  // frame shown at size * scale / reduce
    int cellW = 0, cellH = 0, columns = 1, rows = 1;
};

Layout Arrange(const Sheet& s) {
    Layout l;
    int big = std::max(s.FrameWidth(), s.FrameHeight());
    l.scale = std::clamp(kTargetCell / big, 1, 4);
    l.reduce = big > 2 * kTargetCell ? big / (2 * kTargetCell) : 1;
    l.cellW = s.FrameWidth() * l.scale / l.reduce + 4;
    l.cellH = s.FrameHeight() * l.scale / l.reduce + 4 + kLabelHeight;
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

}  // namespace

void MakeContactSheet(DataWriter& out, const FontFiles& fonts) {
    TrueTypeFont face(fonts.defaultFace);
    std::vector<WrittenSheet> sheets = out.Sheets();
    std::sort(sheets.begin(), sheets.end(), [](auto& a, auto& b) { return a.name < b.name; });

    // Strips with very many frames are shown as one picture.
    for (auto& w : sheets)
        if (w.sheet.Frames() > kMaxFrames) {
            const Canvas& p = w.sheet.Picture();
            Sheet whole(p.Width(), p.Height(), 1, 1);
            whole.Put(0, p);
            w.name += " (whole picture)";
            w.sheet = whole;
        }

    int height = kMargin;
    std::vector<Layout> layouts;
    for (auto& w : sheets) {
        layouts.push_back(Arrange(w.sheet));
        height += 24 + layouts.back().rows * layouts.back().cellH + kMargin;
    }
    Canvas page(kPageWidth, height, Hex(0x16131f));
    int y = kMargin;
    for (size_t k = 0; k < sheets.size(); ++k) {
        const Sheet& s = sheets[k].sheet;
        const Layout& l = layouts[k];
        Write(page, face, sheets[k].name + "   " + std::to_string(s.Frames()) + " x " +
                              std::to_string(s.FrameWidth()) + "x" + std::to_string(s.FrameHeight()),
              kMargin, y, 18, pal::Gold);
        y += 24;
        for (int f = 0; f < s.Frames(); ++f) {
            int x0 = kMargin + (f % l.columns) * l.cellW, y0 = y + (f / l.columns) * l.cellH;
            Canvas frame = s.Frame(f);
            if (l.reduce > 1) frame = frame.Reduced(l.reduce);
            if (l.scale > 1) frame = frame.Scaled(l.scale);
            Chequer(page, x0, y0 + kLabelHeight, frame.Width(), frame.Height());
            page.Draw(frame, x0, y0 + kLabelHeight);
            Write(page, face, std::to_string(f), x0, y0 - 1, 13, pal::Ash);
        }
        y += l.rows * l.cellH + kMargin;
    }
    Sheet sheet(page.Width(), page.Height(), 1, 1);
    sheet.Put(0, page);
    out.Picture("contact-sheet.png", sheet, false);
}

}  // namespace mkdata
