// The main menu through the headless host: the title and difficulty menus by keys, joystick and
// pointer, their latches and wrapping, and where the score boards stand once the difficulty menu is up.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

#include "okra/okra.h"
#include "tests/game/game_fixture.h"

namespace {

using namespace okra;
using Menus = GameTest;

// The title menu's item indices, as OKRA_MenuPos[1] holds them.
constexpr int kStart = 0, kName = 1, kOptions = 2, kCredits = 3, kQuit = 4;

TEST_F(Menus, AnActionHeldWhileTheMenuOpensDoesNothingUntilReleased) {
    host.PressKey(GLFW_KEY_ENTER);
    StartAndLoad();
    Updates(10);
    // OKRA_MenuPos[0] is the open menu: 1 for the title menu, 2 for the difficulty menu.
    EXPECT_EQ(OKRA_MenuPos.At(0), 1) << "still the title menu";
    host.ReleaseKey(GLFW_KEY_ENTER);
    Updates(1);
    Tap(GLFW_KEY_ENTER);
    EXPECT_EQ(OKRA_MenuPos.At(0), 2) << "a fresh press opens the difficulty menu";
    EXPECT_EQ(OKRA_MenuPos.At(3), 1);
}

TEST_F(Menus, TheTitleMenuStopsAtItsEnds) {
    StartAndLoad();
    Tap(GLFW_KEY_UP);
    EXPECT_EQ(OKRA_MenuPos.At(1), kStart);
    for (int i = 0; i < 6; ++i) Tap(GLFW_KEY_DOWN);
    EXPECT_EQ(OKRA_MenuPos.At(1), kQuit);
    Tap(GLFW_KEY_UP);
    EXPECT_EQ(OKRA_MenuPos.At(1), kCredits);
    // Held for 30 updates, the key still moves the cursor one item.
    Tap(GLFW_KEY_DOWN, 30);
    EXPECT_EQ(OKRA_MenuPos.At(1), kQuit) << "a held key moves once";
}

TEST_F(Menus, TitleItemsOpenTheirScreens) {
    struct Case {
        int item;
        int optCred;
        int cursor;  // OKRA_MenuPos[47] for the screen opened
    };
    StartAndLoad();
    // Each case picks a title item, the OKRA_OptCred value its screen sets, and the cursor it
    // leaves in OKRA_MenuPos[47]. Credits expects the -1 marker written just before, so it leaves
    // the cursor as it was.
    for (Case c : {Case{kName, 3, 0}, Case{kOptions, 1, 128}, Case{kCredits, 2, -1}}) {
        SCOPED_TRACE(c.item);
        OKRA_MenuPos.At(1) = c.item;
        OKRA_MenuPos.At(47) = -1;
        // Checked while Space is still held; it is released only afterwards, and OKRA_OptCred is
        // reset so the next case starts from the title menu.
        host.PressKey(GLFW_KEY_SPACE);
        Updates(1);
        EXPECT_EQ(OKRA_OptCred, c.optCred);
        EXPECT_EQ(OKRA_MenuPos.At(47), c.cursor);
        host.ReleaseKey(GLFW_KEY_SPACE);
        OKRA_OptCred = 0;
        Updates(1);
    }
}

TEST_F(Menus, NameEntryIsDrawnInTheUpdateThatOpensIt) {
    StartAndLoad();
    Tap(GLFW_KEY_DOWN);
    // Enter stays held: the text must be in the draw list of the very update that opened the
    // screen.
    host.PressKey(GLFW_KEY_ENTER);
    Updates(1);
    ASSERT_EQ(OKRA_OptCred, 3);
    EXPECT_NE(Spelled(DrawList()).find("EnterYourName"), std::string::npos);
}

// How many glyphs of the last update's draw list show font frame `frame`.
int FontFrames(const std::vector<DrawRecord>& list, int frame) {
    return static_cast<int>(std::count_if(list.begin(), list.end(), [&](const DrawRecord& r) {
        return r.kind == kKindImage && r.image == OKRA_Font && r.frame == frame;
    }));
}
// Font frames of the two control glyphs, counted below to tell which device's controls are shown.
constexpr int kMoveKeys = 120, kMovePad = 104;  // the key caps of the movement keys, the pad's d-pad

TEST_F(Menus, TheTitleMenuShowsTheControlsOfTheDeviceLastUsed) {
    host.PlugJoystick(0, 5, 14);
    StartAndLoad();
    Tap(GLFW_KEY_DOWN);
    std::string spelled = Spelled(DrawList());
    for (const char* word : {"Move", "Fire", "Strafe", "EscPause"}) {
        EXPECT_NE(spelled.find(word), std::string::npos) << word << " in " << spelled;
    }
    EXPECT_EQ(FontFrames(DrawList(), kMoveKeys), 1) << "keyboard glyphs after a key";
    // Button 12 is the pad's down in the 14-button layout plugged in above.
    host.SetButton(0, 12, true);  // the pad's down
    Updates(2);
    host.SetButton(0, 12, false);
    Updates(1);
    EXPECT_EQ(FontFrames(DrawList(), kMovePad), 1) << "pad glyphs once the pad was used";
    EXPECT_EQ(FontFrames(DrawList(), kMoveKeys), 0);
    EXPECT_NE(Spelled(DrawList()).find("BackPause"), std::string::npos);
    Tap(GLFW_KEY_DOWN);
    EXPECT_EQ(FontFrames(DrawList(), kMoveKeys), 1) << "back to the keyboard";
    // Screenshot mode hides the controls text even on the title menu.
    OKRA_Set.At(kSetScreenshot) = 1;
    OKRA_ScreenshotMode = 1;
    Updates(1);
    EXPECT_EQ(Spelled(DrawList()).find("Strafe"), std::string::npos) << "nothing in screenshot mode";
}

// A new player's first run shows the controls for six seconds, fading out; later runs do not.
class RunHint : public GameTest {
protected:
    // Sets the finished-games count, then Enter on Start and Enter on the default Normal start a
    // run. It then runs `updates` more updates and reports whether the controls text is drawn.
    bool ControlsShownInRun(int finished, int updates) {
        OKRA_Set.At(kSetGamesFinished) = finished;
        Tap(GLFW_KEY_ENTER);
        Tap(GLFW_KEY_ENTER);
        Updates(updates);
        EXPECT_EQ(OKRA_GameMode, kModePlaying);
        return Spelled(DrawList()).find("Strafe") != std::string::npos;
    }
};

TEST_F(RunHint, ANewPlayersFirstRunShowsTheControlsAWhile) {
    StartAndLoad();
    EXPECT_TRUE(ControlsShownInRun(0, 10));
    // Four hundred more updates bring the total past the hint's showing time.
    Updates(400);
    EXPECT_EQ(Spelled(DrawList()).find("Strafe"), std::string::npos) << "gone after a while";
}

TEST_F(RunHint, ALaterRunShowsNoControls) {
    StartAndLoad();
    EXPECT_FALSE(ControlsShownInRun(1, 10));
}

TEST_F(Menus, TheTitleMenuShowsThePlayersName) {
    StartAndLoad();
    EXPECT_NE(Spelled(DrawList()).find("Name-EnterName"), std::string::npos) << Spelled(DrawList());
    const char* name = "Ada";
    // The name is stored like the font frames, as character codes less 32.
    for (int i = 0; i < 3; ++i) OKRA_Username.At(i) = name[i] - 32;
    Updates(1);
    EXPECT_NE(Spelled(DrawList()).find("Name-Ada"), std::string::npos);
}

TEST_F(Menus, TheDifficultyMenuWrapsAndGoesBack) {
    StartAndLoad();
    Tap(GLFW_KEY_ENTER);
    ASSERT_EQ(OKRA_MenuPos.At(0), 2);
    EXPECT_EQ(OKRA_MenuPos.At(2), 1) << "Normal first";
    Tap(GLFW_KEY_DOWN);
    EXPECT_EQ(OKRA_MenuPos.At(2), 2);
    Tap(GLFW_KEY_DOWN);
    EXPECT_EQ(OKRA_MenuPos.At(2), 0) << "down from Hard is Easy";
    Tap(GLFW_KEY_UP);
    EXPECT_EQ(OKRA_MenuPos.At(2), 2) << "up from Easy is Hard";
    Tap(GLFW_KEY_ESCAPE);
    EXPECT_EQ(OKRA_MenuPos.At(0), 1) << "back to the title menu";
    EXPECT_EQ(OKRA_GameMode, kModeMenu);
}

TEST_F(Menus, HardStartsARunAtDifficultyThree) {
    StartAndLoad();
    Tap(GLFW_KEY_ENTER);
    // The difficulty menu opens on Normal, so one Down reaches Hard.
    Tap(GLFW_KEY_DOWN);
    host.PressKey(GLFW_KEY_ENTER);
    Updates(1);
    EXPECT_EQ(OKRA_GameMode, kModeToGame);
    EXPECT_EQ(OKRA_GameType, 3);
}

TEST_F(Menus, AJoystickDrivesTheMenus) {
    host.PlugJoystick(0, 5, 14);  // the 14-button layout: device button 12 is down, 0 the first action
    StartAndLoad();
    auto press = [&](int button) {
        host.SetButton(0, button, true);
        Updates(1);
        host.SetButton(0, button, false);
        Updates(1);
    };
    press(12);
    press(12);
    EXPECT_EQ(OKRA_MenuPos.At(1), kOptions);
    press(0);
    EXPECT_EQ(OKRA_OptCred, 1);
}

TEST_F(Menus, ATouchHighlightsAndASecondTouchActivates) {
    StartAndLoad();
    // The title items stand 40 apart, and the fifth sits above 600: 600 - 200 + 120 = 520 puts the
    // point on Credits, the fourth.
    Touch(230, 600 - 5 * 40 + 3 * 40);  // "Credits" (title items 40 apart at size 0.75)
    EXPECT_EQ(OKRA_MenuPos.At(1), kCredits);
    EXPECT_EQ(OKRA_OptCred, 0);
    Touch(230, 600 - 5 * 40 + 3 * 40);
    EXPECT_EQ(OKRA_OptCred, 2);
}

TEST_F(Menus, TwoTouchesOnNormalStartANormalRun) {
    StartAndLoad();
    Tap(GLFW_KEY_ENTER);
    Tap(GLFW_KEY_UP);
    ASSERT_EQ(OKRA_MenuPos.At(2), 0) << "Easy highlighted";
    // Difficulty items stand 48 apart: 600 - 144 + 48 = 504 is Normal, the second.
    float normal = 600 - 3 * 48 + 48;
    Touch(230, normal);
    EXPECT_EQ(OKRA_MenuPos.At(2), 1);
    EXPECT_EQ(OKRA_GameMode, kModeMenu) << "the first touch only highlights";
    // A second press made directly, checked in the update it happens, starts the run without
    // waiting for a release.
    host.MoveMouse(230 * OKRA_Scale, normal * OKRA_Scale);
    host.PressMouse(0);
    Updates(1);
    EXPECT_EQ(OKRA_GameMode, kModeToGame);
    EXPECT_EQ(OKRA_GameType, 2);
}

TEST_F(Menus, TheBackButtonLeavesTheDifficultyMenu) {
    StartAndLoad();
    Tap(GLFW_KEY_ENTER);
    // The back button sits near the top-left corner of the virtual screen.
    Touch(64, 64);
    EXPECT_EQ(OKRA_MenuPos.At(0), 1);
}

// A box on the virtual screen.
struct Box {
    float left, top, right, bottom;
    // Strict comparisons: boxes that only share an edge do not overlap.
    bool Overlaps(const Box& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    bool Inside(float w, float h) const { return left >= 0 && top >= 0 && right <= w && bottom <= h; }
};

// The cell of an image frame of w x h drawn centred, mirrored or not.
Box Cell(const DrawRecord& r, float w, float h) {
    // fabs keeps the box the right way round when a mirrored frame has a negative size.
    float halfW = std::fabs(w * r.sizeX) / 2, halfH = std::fabs(h * r.sizeY) / 2;
    return {r.x - halfW, r.y - halfH, r.x + halfW, r.y + halfH};
}

// The boards once the difficulty menu has slid in: each board's text lies on the screen, and neither
// board covers a glyph of the menu items.
void ExpectBoardsReadableBesideTheItems(const std::vector<DrawRecord>& list) {
    // Image 82 draws a score board and image 68 the backdrop; glyphs use the font slot.
    auto isBoard = [](const DrawRecord& r) { return r.kind == kKindImage && r.image == 82; };
    auto isGlyph = [](const DrawRecord& r) { return r.kind == kKindImage && r.image == kFontSlot; };
    auto firstBand =
        std::find_if(list.begin(), list.end(), [](const DrawRecord& r) { return r.kind == kKindTriangle; });
    auto lastBackdrop =
        std::find_if(list.rbegin(), list.rend(), [](const DrawRecord& r) { return r.image == 68; });
    auto local = std::find_if(list.begin(), list.end(), isBoard);
    ASSERT_NE(local, list.end());
    auto online = std::find_if(local + 1, list.end(), isBoard);
    ASSERT_NE(online, list.end()) << "the online board is shown";

    std::vector<Box> items;
    // base() of the reverse iterator points just past the last backdrop record. So the menu items
    // are the glyphs from there up to the first triangle band.
    for (auto r = lastBackdrop.base(); r != firstBand; ++r) {
        if (isGlyph(*r)) items.push_back(Cell(*r, 64, 64));
    }
    // "EasyNormal>Hard" is 15 glyphs; '>' marks the highlighted item.
    ASSERT_EQ(items.size(), std::string("EasyNormal>Hard").size());
    std::string localText, onlineText;
    for (auto r = local + 1; r != list.end(); ++r) {
        if (!isGlyph(*r)) continue;
        EXPECT_TRUE(Cell(*r, 64, 64).Inside(jscrw, jscrh)) << "a board glyph off the screen at " << r->x;
        (r < online ? localText : onlineText) += static_cast<char>(r->frame + 32);
    }
    EXPECT_EQ(localText.substr(0, 4), "Top5");
    EXPECT_NE(localText.find("777"), std::string::npos) << localText;
    EXPECT_EQ(onlineText.substr(0, 6), "Online");
    EXPECT_NE(onlineText.find("Ada"), std::string::npos) << onlineText;
    for (auto board : {local, online}) {
        // A board is a 256 x 256 frame, and its box must miss every menu glyph.
        Box b = Cell(*board, 256, 256);
        for (const Box& item : items) EXPECT_FALSE(b.Overlaps(item)) << "a board covers a menu item";
    }
}

class Boards : public GameTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(Boards, BothBoardsAreReadableWhileTheDifficultyMenuIsUp) {
    auto [width, height] = GetParam();
    // Run at both window sizes, so the layout is checked at a small and a wide screen.
    host.Resize(width, height);
    StartAndLoad();
    // Row 20*3 is the one the local and online boards show for Hard, the item highlighted below.
    OKRA_Score.At(20 * 3) = 777;  // "Hard", the board highlighted below
    OKRA_OnlineBoard = 1;
    OKRA_OnName.At(20 * 3) = String("Ada");
    OKRA_OnScore.At(20 * 3) = 999;
    Tap(GLFW_KEY_ENTER);
    Tap(GLFW_KEY_DOWN);
    Updates(40);  // the bands and boards slide
    ExpectBoardsReadableBesideTheItems(DrawList());
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, Boards, ::testing::Values(std::pair{640, 480}, std::pair{1920, 1080}));

// On the title menu the boards must lie wholly off the virtual screen, even after 40 updates with
// the online board on.
TEST_F(Menus, TheBoardsStayOutOfSightBehindTheTitleMenu) {
    StartAndLoad();
    OKRA_OnlineBoard = 1;
    Updates(40);
    for (const DrawRecord& r : DrawList()) {
        if (r.kind == kKindImage && r.image == 82) {
            EXPECT_FALSE(Cell(r, 256, 256).Overlaps({0, 0, float(jscrw), float(jscrh)}))
                << "a board at " << r.x;
        }
    }
}

}  // namespace
