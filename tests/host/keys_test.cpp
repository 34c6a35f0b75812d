// The key translation against GLFW's own key numbers, and the characters of the editing keys.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <map>

#include "host/keys.h"

namespace {

// Digits and letters keep their number, F1 to F12 become 112 to 123, and keypad 0 to 9 become 96
// to 105. Left and right shift give the same value, and so do left and right control. The raw
// numbers 34 and 126 are also mapped.
TEST(TransKey, MapsEveryGlfwKeyAsTheTableSays) {
    std::map<int, int> expected = {
        {GLFW_KEY_SPACE, 32},        {GLFW_KEY_APOSTROPHE, 222},  {34, 222},
        {GLFW_KEY_COMMA, 188},       {GLFW_KEY_MINUS, 189},       {GLFW_KEY_PERIOD, 190},
        {GLFW_KEY_SLASH, 191},       {GLFW_KEY_SEMICOLON, 186},   {GLFW_KEY_EQUAL, 187},
        {GLFW_KEY_LEFT_BRACKET, 219}, {GLFW_KEY_BACKSLASH, 220},  {GLFW_KEY_RIGHT_BRACKET, 221},
        {GLFW_KEY_GRAVE_ACCENT, 192}, {126, 192},                 {GLFW_KEY_ESCAPE, 27},
        {GLFW_KEY_ENTER, 13},        {GLFW_KEY_TAB, 9},           {GLFW_KEY_BACKSPACE, 8},
        {GLFW_KEY_INSERT, 45},       {GLFW_KEY_DELETE, 46},       {GLFW_KEY_RIGHT, 39},
        {GLFW_KEY_LEFT, 37},         {GLFW_KEY_DOWN, 40},         {GLFW_KEY_UP, 38},
        {GLFW_KEY_PAGE_UP, 33},      {GLFW_KEY_PAGE_DOWN, 34},    {GLFW_KEY_HOME, 36},
        {GLFW_KEY_END, 35},          {GLFW_KEY_KP_DECIMAL, 110},  {GLFW_KEY_KP_DIVIDE, 111},
        {GLFW_KEY_KP_MULTIPLY, 106}, {GLFW_KEY_KP_SUBTRACT, 109}, {GLFW_KEY_KP_ADD, 107},
        {GLFW_KEY_LEFT_SHIFT, 16},   {GLFW_KEY_RIGHT_SHIFT, 16},  {GLFW_KEY_LEFT_CONTROL, 17},
        {GLFW_KEY_RIGHT_CONTROL, 17},
    };
    for (int k = GLFW_KEY_0; k <= GLFW_KEY_9; ++k) expected[k] = k;
    for (int k = GLFW_KEY_A; k <= GLFW_KEY_Z; ++k) expected[k] = k;
    for (int k = 0; k < 12; ++k) expected[GLFW_KEY_F1 + k] = 112 + k;
    for (int k = 0; k < 10; ++k) expected[GLFW_KEY_KP_0 + k] = 96 + k;
    // Every other key number, among them keypad enter and equals, alt, super, menu, F13 and up, the
    // lock keys, print screen, pause and the non-US keys, is ignored.
    for (int key = -1; key <= GLFW_KEY_LAST + 1; ++key) {
        auto it = expected.find(key);
        EXPECT_EQ(TransKey(key), it == expected.end() ? 0 : it->second) << "GLFW key " << key;
    }
    // This ties the engine's last key number to GLFW's, so the sweep above covers exactly the
    // range TransKey is written for.
    EXPECT_EQ(NxLastKeyNumber, GLFW_KEY_LAST);
}

// Backspace, tab, enter and escape (8, 9, 13, 27) type themselves. The navigation keys 33 to 40
// and insert 45 type 65536 plus their number, so right arrow 39 gives 65575. Delete 46 types 127,
// and every other engine key types 0.
TEST(KeyToChar, OnlyEditingKeysTypeACharacter) {
    std::map<int, int> expected = {{8, 8},          {9, 9},          {13, 13},        {27, 27},
                                   {33, 65536 + 33}, {34, 65536 + 34}, {35, 65536 + 35}, {36, 65536 + 36},
                                   {37, 65536 + 37}, {38, 65536 + 38}, {39, 65536 + 39}, {40, 65536 + 40},
                                   {45, 65536 + 45}, {46, 127}};
    for (int key = 0; key < NxKey::Count; ++key) {
        auto it = expected.find(key);
        EXPECT_EQ(KeyToChar(key), it == expected.end() ? 0 : it->second) << "engine key " << key;
    }
}

}  // namespace
