// Every text of the title menu, the difficulty menu with both score boards, the credits and the score
// during a run stays readable at each window shape: drawn through the real renderer, each glyph's inked
// box lies inside the window and meets no other picture drawn on the screen but the backdrops behind it.
// With READABLE_SHOTS=DIR each checked frame is also written there as a PNG, to look at by eye.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lumen/app.h"
#include "lumen/graphics.h"
#include "okra/okra.h"
#include "tests/game/game_fixture.h"

namespace {

using namespace okra;

struct Shape {
    int width, height;
};
// 4:3 (the design size and one larger), 16:9, 21:9, portrait, and a wide window.
constexpr Shape kShapes[] = {{640, 480},   {800, 600},   {1280, 720}, {1920, 1080},
                             {2560, 1080}, {1080, 1920}, {1000, 500}};

constexpr int kWindowed = 6;        // resizable and decorated
constexpr int kInkAlpha = 64;       // texels at least this opaque are ink
constexpr float kVisible = 0.1f;    // records fainter than this are not read
constexpr float kTolerance = 0.5f;  // virtual pixels: what rounding may add to a box

struct Box {
    float left, top, right, bottom;
    bool Meets(const Box& o) const {
        return left + kTolerance < o.right && o.left + kTolerance < right && top + kTolerance < o.bottom &&
               o.top + kTolerance < bottom;
    }
};

// One image record of the rendered draw list, with the screen box of its ink.
struct Drawn {
    int slot, frame;
    Box box;
    int text;  // the text it belongs to (font glyphs only), -1 otherwise
};

class Readable : public GameTest {
protected:
    Readable() : GameTest(NxHeadlessGame::kRendered) {}

    void Resize(const Shape& s) {
        lumen::app::SetDeviceWindow(s.width, s.height, kWindowed);
        Updates(2);
        ASSERT_EQ(RealW, s.width);
        ASSERT_EQ(RealH, s.height);
    }

    // The inked rectangle of a frame, from the image's handle, in unscaled pixels; none when blank.
    std::optional<Box> FrameInk(int slot, int frame) {
        auto key = std::make_pair(slot, frame);
        auto found = inks.find(key);
        if (found != inks.end()) return found->second;
        lumen::graphics::Image* image = OKRA_Img.At(slot);
        gxtkSurface* surface = image->surface;
        std::optional<Box> ink;
        int fx = image->frames.At(frame)->x, fy = image->frames.At(frame)->y;
        int depth = surface->depth;
        for (int y = fy; y < fy + image->height && y < surface->height; ++y) {
            for (int x = fx; x < fx + image->width && x < surface->width; ++x) {
                bool inked = depth == 2 || depth == 4
                                 ? surface->pixels[(static_cast<size_t>(y) * surface->width + x) * depth +
                                                   depth - 1] >= kInkAlpha
                                 : true;
                if (!inked) continue;
                float l = x - fx - image->HandleX(), t = y - fy - image->HandleY();
                if (!ink) ink = Box{l, t, l + 1, t + 1};
                ink->left = std::min(ink->left, l), ink->top = std::min(ink->top, t);
                ink->right = std::max(ink->right, l + 1), ink->bottom = std::max(ink->bottom, t + 1);
            }
        }
        return inks[key] = ink;
    }

    // The screen box of an ink box drawn by record r: scaled (a negative size mirrors), turned about the
    // handle (either way, so the box holds the ink whichever way the renderer turns) and moved.
    static Box Place(const Box& ink, const float* r) {
        float sx = r[kStyleSizeX], sy = r[kStyleSizeY];
        float xs[] = {ink.left * sx, ink.right * sx}, ys[] = {ink.top * sy, ink.bottom * sy};
        float angle = r[kStyleRot] * 3.14159265f / 180;
        float c = std::cos(angle), s = std::abs(std::sin(angle));
        Box b{1e9f, 1e9f, -1e9f, -1e9f};
        for (float x : xs) {
            for (float y : ys) {
                for (float sn : {s, -s}) {
                    float px = x * c - y * sn, py = x * sn + y * c;
                    b.left = std::min(b.left, px), b.right = std::max(b.right, px);
                    b.top = std::min(b.top, py), b.bottom = std::max(b.bottom, py);
                }
            }
        }
        return {b.left + r[kRecX], b.top + r[kRecY], b.right + r[kRecX], b.bottom + r[kRecY]};
    }

    // The image records the last render replayed, visible and inked, with their texts grouped: a text is
    // a run of glyph records on one baseline in one style, as Text lays them down.
    std::vector<Drawn> Records(std::vector<std::string>* texts) {
        std::vector<Drawn> out;
        const float* previous = nullptr;
        for (int n = 0; n < Bufferup; ++n) {
            const float* r = &OKRA_Buffer.At(n * kRecord);
            int slot = static_cast<int>(r[kRecImage]), frame = static_cast<int>(r[kRecFrame]);
            bool image = r[kRecKind] == kKindImage && slot >= 0 && slot < kImgSlots && OKRA_Img.At(slot) &&
                         frame >= 0 && frame < OKRA_Img.At(slot)->Frames();
            const float* glyphBefore = previous;
            previous = nullptr;
            if (!image || r[kStyleAlpha] < kVisible) continue;
            std::optional<Box> ink = FrameInk(slot, frame);
            bool glyph = slot == kFontSlot;
            if (glyph) previous = r;
            if (!ink) continue;
            Drawn d{slot, frame, Place(*ink, r), -1};
            if (glyph) {
                bool sameText = glyphBefore && glyphBefore[kRecY] == r[kRecY] &&
                                std::equal(glyphBefore, glyphBefore + kStyleSkewY + 1, r);
                if (!sameText || texts->empty()) texts->emplace_back();
                d.text = static_cast<int>(texts->size()) - 1;
                texts->back() += frame < 96 ? static_cast<char>(frame + 32) : '#';
            }
            out.push_back(d);
        }
        return out;
    }

    // What stops a text from being read on the frame just rendered: a glyph past an edge of the screen,
    // or one that meets a picture that is not among `backdrops` (another text's glyphs included).
    std::vector<std::string> Faults(const std::set<int>& backdrops) {
        std::vector<std::string> texts;
        std::vector<Drawn> drawn = Records(&texts);
        std::set<std::string> faults;
        Box screen{0, 0, static_cast<float>(jscrw), static_cast<float>(jscrh)};
        for (size_t i = 0; i < drawn.size(); ++i) {
            const Drawn& g = drawn[i];
            if (g.text < 0) continue;
            const std::string& name = texts[g.text];
            if (g.box.left < screen.left - kTolerance || g.box.top < screen.top - kTolerance ||
                g.box.right > screen.right + kTolerance || g.box.bottom > screen.bottom + kTolerance) {
                faults.insert("\"" + name + "\" past the screen's edge");
            }
            for (size_t j = 0; j < drawn.size(); ++j) {
                const Drawn& o = drawn[j];
                if (j == i || o.text == g.text || backdrops.count(o.slot) || !g.box.Meets(o.box)) continue;
                if (o.text >= 0) {
                    faults.insert("\"" + name + "\" meets \"" + texts[o.text] + "\"");
                } else {
                    std::ostringstream s;
                    s << "\"" << name << "\" meets image " << o.slot << " frame " << o.frame;
                    faults.insert(s.str());
                }
            }
        }
        return {faults.begin(), faults.end()};
    }

    // Renders the frame the last update drew, checks its size and writes it out when asked.
    void Look(const std::string& screen, const Shape& s) {
        NxFrame frame = host.Screenshot();
        EXPECT_EQ(frame.width, s.width);
        EXPECT_EQ(frame.height, s.height);
        if (const char* dir = std::getenv("READABLE_SHOTS")) {
            frame.SavePng(std::string(dir) + "/" + screen + "-" + std::to_string(s.width) + "x" +
                          std::to_string(s.height) + ".png");
        }
    }
    std::vector<std::string> Check(const std::string& screen, const Shape& s,
                                   const std::set<int>& backdrops) {
        Look(screen, s);
        return Faults(backdrops);
    }

    // Whether the last update drew `text` (blanks draw nothing, so they are not compared).
    bool Shows(std::string text) const {
        std::erase(text, ' ');
        return Spelled(DrawList()).find(text) != std::string::npos;
    }

    // The score boards drawn: each one's inked frame and its five row bands, found in the art itself (three
    // filled bands of one colour down the middle of the frame, the two between them at the same pitch).
    struct Panel {
        Box frame;
        std::vector<std::pair<float, float>> bands;  // top and bottom of each row band on the screen
    };
    std::vector<Panel> Panels(int slot) {
        lumen::graphics::Image* image = OKRA_Img.At(slot);
        gxtkSurface* surface = image->surface;
        int depth = surface->depth, x = image->frames.At(0)->x + image->width / 2,
            y0 = image->frames.At(0)->y;
        auto colour = [&](int y) {
            const unsigned char* p =
                surface->pixels + (static_cast<size_t>(y0 + y) * surface->width + x) * depth;
            return std::vector<unsigned char>(p, p + depth);
        };
        std::map<std::vector<unsigned char>, std::vector<std::pair<int, int>>> runs;  // by colour
        for (int y = 0; y < image->height;) {
            int end = y;
            while (end < image->height && colour(end) == colour(y)) ++end;
            runs[colour(y)].push_back({y, end});
            y = end;
        }
        std::vector<std::pair<int, int>> filled;
        for (auto& [c, r] : runs) {
            if (r.size() == 3 && r[0].second - r[0].first == r[2].second - r[2].first) filled = r;
        }
        EXPECT_EQ(filled.size(), 3u) << "the art's three filled row bands";
        std::vector<Panel> panels;
        if (filled.size() != 3) return panels;
        float pitch = (filled[2].first - filled[0].first) / 4.0f, height = filled[0].second - filled[0].first;
        for (int n = 0; n < Bufferup; ++n) {
            const float* r = &OKRA_Buffer.At(n * kRecord);
            if (r[kRecKind] != kKindImage || r[kRecImage] != slot) continue;
            Panel panel{Place(*FrameInk(slot, 0), r), {}};
            for (int band = 0; band < 5; ++band) {
                float top = r[kRecY] + (filled[0].first + pitch * band - image->HandleY()) * r[kStyleSizeY];
                panel.bands.push_back({top, top + height * r[kStyleSizeY]});
            }
            panels.push_back(panel);
        }
        return panels;
    }

    // A score table as wide as it gets: the longest names of the widest letters, eight-digit scores.
    static void WidestBoards() {
        OKRA_OnlineBoard = 1;
        for (int n = 0; n < OKRA_OnName.Length(); ++n) {
            OKRA_OnName.At(n) = String(n % 2 ? "WWWWWWWWWWWWW" : "Mmmmmmmmmmmmg");
            OKRA_OnScore.At(n) = 99999999 - n;
        }
        for (int n = 0; n < OKRA_Score.Length(); ++n) OKRA_Score.At(n) = 9999999 - n;
    }

    std::map<std::pair<int, int>, std::optional<Box>> inks;
};

constexpr int kMenuBackdrop = 68, kTileField = 81, kCircles = 91, kBoardPanel = 82;
// The score during a run: its texts reach at most this far down the virtual screen (three rows of 54 in a
// narrow window), each letter at least kLegible window pixels tall, and what is around them no brighter
// than a dark plate leaves white.
constexpr float kHudReach = 170, kLegible = 11;
constexpr int kPlateBrightest = 120;

// The check itself, on a list drawn here: a text past the right edge, one under a picture and two that
// meet are each reported; a text over its backdrop alone is not.
TEST_F(Readable, TheCheckFindsCutCoveredAndCrowdedTexts) {
    StartAndLoad();
    Sprtup = 0;
    ResetDraw();
    SetSize(0.85f);
    DrawImg(kMenuBackdrop, jscrw / 2, jscrh / 2, 0);
    SetSize(0.5f);
    Centred(200, 100, String("Clear"));
    Text(static_cast<float>(jscrw), 200, String("Edge"), 2, 1, 0, 0);
    Centred(200, 300, String("Under"));
    Centred(600, 400, String("One"));
    Centred(600, 410, String("Two"));
    SetSize(1);
    DrawImg(90, 200, 300, 10);
    Buffer();
    EXPECT_EQ(Faults({kMenuBackdrop}),
              (std::vector<std::string>{"\"Edge\" past the screen's edge", "\"One\" meets \"Two\"",
                                        "\"Two\" meets \"One\"", "\"Under\" meets image 90 frame 10"}));
}

TEST_F(Readable, TheTitleMenuAtEveryShape) {
    StartAndLoad();
    for (int i = 0; i < 13; ++i) OKRA_Username.At(i) = 'W' - 32;  // a name of the widest letters
    Updates(60);                                                  // the backdrop and logo come to rest
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        Resize(s);
        ASSERT_EQ(OKRA_MenuPos.At(0), 1);
        for (const char* item : {"Start Game", "Name - WWWWWWWWWWWWW", "Options", "Credits", "Quit"}) {
            EXPECT_TRUE(Shows(item)) << item;
        }
        EXPECT_EQ(Check("title", s, {kMenuBackdrop}), std::vector<std::string>{});
    }
}

TEST_F(Readable, TheDifficultyMenuAndBothBoardsAtEveryShape) {
    StartAndLoad();
    Tap(GLFW_KEY_ENTER);
    ASSERT_EQ(OKRA_MenuPos.At(0), 2);
    Updates(40);  // the bands and boards slide in
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        WidestBoards();
        Resize(s);
        Updates(16);  // and follow a wider screen
        for (const char* item : {"Easy", "> Normal", "Hard", "Top 5", "Online", "99999"}) {
            EXPECT_TRUE(Shows(item)) << item;
        }
        EXPECT_EQ(Check("difficulty", s, {kMenuBackdrop, kBoardPanel}), std::vector<std::string>{});
        EXPECT_TRUE(Shows("Last 5 runs")) << "the chart of the recent runs says what it is";

        // Each board's frame lies whole on the screen; a text that meets it lies inside it, and each of
        // those between its first row band and its last lies on a band, every band holding a row.
        std::vector<std::string> texts;
        std::vector<Drawn> drawn = Records(&texts);
        std::vector<Panel> panels = Panels(kBoardPanel);
        ASSERT_EQ(panels.size(), 2u) << "the local and the online board";
        for (const Panel& panel : panels) {
            const Box& f = panel.frame;
            EXPECT_TRUE(f.left >= -kTolerance && f.top >= -kTolerance && f.right <= jscrw + kTolerance &&
                        f.bottom <= jscrh + kTolerance)
                << "a board's frame from " << f.left << ", " << f.top << " to " << f.right << ", "
                << f.bottom;
            std::map<int, Box> inside;  // the texts over this board, by text
            for (const Drawn& g : drawn) {
                if (g.text < 0 || !g.box.Meets(f)) continue;
                EXPECT_TRUE(g.box.left >= f.left && g.box.right <= f.right && g.box.top >= f.top &&
                            g.box.bottom <= f.bottom)
                    << "\"" << texts[g.text] << "\" runs over a board's frame";
                auto [at, fresh] = inside.insert({g.text, g.box});
                Box& b = at->second;
                if (!fresh)
                    b = {std::min(b.left, g.box.left), std::min(b.top, g.box.top),
                         std::max(b.right, g.box.right), std::max(b.bottom, g.box.bottom)};
            }
            std::vector<int> rows(panel.bands.size());
            for (const auto& [text, b] : inside) {
                float middle = (b.top + b.bottom) / 2;
                if (middle < panel.bands.front().first || middle > panel.bands.back().second) continue;
                bool onBand = false;
                for (size_t band = 0; band < panel.bands.size(); ++band) {
                    if (b.top < panel.bands[band].first - kTolerance ||
                        b.bottom > panel.bands[band].second + kTolerance)
                        continue;
                    onBand = true;
                    rows[band] += 1;
                }
                EXPECT_TRUE(onBand) << "\"" << texts[text] << "\" off the bands, from " << b.top << " to "
                                    << b.bottom;
            }
            for (size_t band = 0; band < rows.size(); ++band) EXPECT_GT(rows[band], 0) << "band " << band;
        }
    }
}

// The name entry, its hints for the keyboard, at each shape, with a name of the widest letters typed over
// an earlier one.
TEST_F(Readable, TheNameEntryAtEveryShape) {
    StartAndLoad();
    for (int i = 0; i < 6; ++i) OKRA_Username.At(i) = "Player"[i] - 32;
    Tap(GLFW_KEY_DOWN);
    Tap(GLFW_KEY_ENTER);
    ASSERT_EQ(OKRA_OptCred, 3) << "the name entry is open";
    for (char c : std::string("WWWW")) {
        host.TypeChar(c);
        Updates(1);
    }
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        Resize(s);
        for (const char* text : {"Enter Your Name", "Finish", "Return", "Return: done"}) {
            EXPECT_TRUE(Shows(text)) << text;
        }
        EXPECT_EQ(Check("name", s, {kTileField}), std::vector<std::string>{});
    }
}

// Each record at full size, with the corner figures at their widest.
TEST_F(Readable, TheCreditsAtEveryShape) {
    StartAndLoad();
    OKRA_OptCred = 2;
    SetSet(5, 99999999);
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        Resize(s);
        std::set<std::string> faults;
        for (int record = 0; record < OKRA_Creds / 5 - 1; ++record) {
            OKRA_CredTickB = 5 * record;
            OKRA_CredTickA = 89;  // a quarter turn: every layer at full size
            Updates(1);
            ASSERT_EQ(OKRA_OptCred, 2);
            ASSERT_EQ(OKRA_CredTickB, 5 * record);
            EXPECT_TRUE(Shows("Plays : 99999999"));
            EXPECT_TRUE(Shows("Created using"));
            if (record == 1) Look("credits", s);  // the widest record
            for (const std::string& f : Faults({kTileField, kCircles})) faults.insert(f);
        }
        EXPECT_EQ(std::vector<std::string>(faults.begin(), faults.end()), std::vector<std::string>{});
    }
}

// The score, the hearts and the next targets on both boards over a run, with the widest names and scores:
// the dungeon, its monsters and effects are what the score is drawn over. Each target says what it is,
// every letter of the score is at least kLegible pixels tall in the window, and all of it is drawn after
// the world.
TEST_F(Readable, TheScoreDuringARunAtEveryShape) {
    StartAndLoad();
    Tap(GLFW_KEY_ENTER);
    Tap(GLFW_KEY_ENTER);
    Updates(60);
    ASSERT_EQ(OKRA_GameMode, 10) << "a run is under way";
    const std::set<int> playfield = {
        layout::kGfx, layout::kTiles, layout::kMonsterImage, 67, 70, 71, 72, 73, 74};
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        WidestBoards();
        Resize(s);
        plr.At(layout::kScore) = plr.At(layout::kScore + 3) = 9999999;
        Updates(1);
        EXPECT_TRUE(Shows("9999999"));
        EXPECT_TRUE(Shows("Beat WWWWWWWWWWWWW") || Shows("Beat Mmmmmmmmmmmmg")) << "the online target's name";
        EXPECT_TRUE(Shows("You beat your best")) << "the local target, beaten";
        EXPECT_EQ(Check("run", s, playfield), std::vector<std::string>{});

        std::vector<std::string> texts;
        std::vector<Drawn> drawn = Records(&texts);
        int lastWorld = -1, firstScore = -1;
        std::map<int, float> tallest;  // by text: its tallest letter, in window pixels
        for (size_t i = 0; i < drawn.size(); ++i) {
            if (playfield.count(drawn[i].slot)) lastWorld = static_cast<int>(i);
            if (drawn[i].text < 0 || drawn[i].box.top > kHudReach) continue;
            if (firstScore < 0) firstScore = static_cast<int>(i);
            float& t = tallest[drawn[i].text];
            t = std::max(t, (drawn[i].box.bottom - drawn[i].box.top) * OKRA_Scale);
        }
        ASSERT_GE(firstScore, 0);
        EXPECT_GT(firstScore, lastWorld) << "the score is drawn over the world";
        for (auto [text, height] : tallest) EXPECT_GE(height, kLegible) << "\"" << texts[text] << "\"";
    }
}

// Over the brightest world there is, a white screen, the pixels around each letter of the score and its
// targets are dark: each text sits on a plate of its own.
TEST_F(Readable, TheScoreReadsOnDarkPlatesOverABrightWorld) {
    StartAndLoad();
    OKRA_GameType = 2;
    const int local[] = {900, 700, 500, 0, 0}, online[] = {2000, 1500, 800, 0, 0};
    for (int n = 0; n < 5; ++n) {
        OKRA_Score.At(40 + n) = local[n];
        OKRA_OnScore.At(40 + n) = online[n];
        OKRA_OnName.At(40 + n) = String("Ann");
    }
    for (const Shape& s : {kShapes[0], kShapes[3]}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        Resize(s);
        plr.At(layout::kScore) = plr.At(layout::kScore + 3) = 600;
        Sprtup = 0;
        ResetDraw();
        SetCol(255, 255, 255, 1);
        Rect(-8, -8, jscrw + 16.0f, jscrh + 16.0f);
        ShowScores(0, 1, 0, 0, 0, 0);
        Buffer();
        NxFrame frame = host.Screenshot();
        if (const char* dir = std::getenv("READABLE_SHOTS")) {
            frame.SavePng(std::string(dir) + "/plates-" + std::to_string(s.width) + "x" +
                          std::to_string(s.height) + ".png");
        }
        std::vector<std::string> texts;
        std::vector<Drawn> drawn = Records(&texts);
        ASSERT_EQ(texts.size(), 5u) << "the score, and a label and a target on each side";
        std::vector<Box> inked(texts.size(), Box{1e9f, 1e9f, -1e9f, -1e9f});
        for (const Drawn& g : drawn) {
            if (g.text < 0) continue;
            Box& b = inked[g.text];
            b = {std::min(b.left, g.box.left), std::min(b.top, g.box.top), std::max(b.right, g.box.right),
                 std::max(b.bottom, g.box.bottom)};
        }
        for (size_t t = 0; t < texts.size(); ++t) {
            // A ring of window pixels 2 to 3 virtual pixels outside the text's inked box.
            const Box& b = inked[t];
            int left = static_cast<int>((b.left - 3) * OKRA_Scale),
                right = static_cast<int>((b.right + 3) * OKRA_Scale);
            int top = static_cast<int>((b.top - 3) * OKRA_Scale),
                bottom = static_cast<int>((b.bottom + 3) * OKRA_Scale);
            int brightest = 0;
            for (int y = std::max(top, 0); y <= bottom && y < frame.height; ++y) {
                for (int x = std::max(left, 0); x <= right && x < frame.width; ++x) {
                    bool ring = x < left + 2 || x > right - 2 || y < top + 2 || y > bottom - 2;
                    if (!ring) continue;
                    uint32_t p = frame.At(x, y);
                    brightest = std::max({brightest, static_cast<int>(p >> 16 & 0xFF),
                                          static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF)});
                }
            }
            EXPECT_LE(brightest, kPlateBrightest) << "around \"" << texts[t] << "\"";
        }
    }
}

}  // namespace
