// Key translation tables. Window-system key numbers are GLFW's: printable keys use their ASCII code,
// the others start at 256.
#include "host/keys.h"

int TransKey(int key) {
    // Digits and capital letters keep their number.
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) return key;
    // Example: 294 gives 294 − 290 + 112 = 116, that is F1 + 4.
    if (key >= 290 && key <= 301) return key - 290 + 112;  // F1..F12
    // Keypad digits 320 to 329 become 96 to 105.
    if (key >= 320 && key <= 329) return key - 320 + 96;   // keypad digits
    switch (key) {
        case 32: return 32;
        case 39: case 34: return 222;
        case 44: return 188;
        case 45: return 189;
        case 46: return 190;
        case 47: return 191;
        case 59: return 186;
        case 61: return 187;
        case 91: return 219;
        case 92: return 220;
        case 93: return 221;
        case 96: case 126: return 192;
        // From here the non-printing keys map onto the NxKey codes, for example 256 to 27
        // (Escape).
        case 256: return 27;
        case 257: return 13;
        case 258: return 9;
        case 259: return 8;
        case 260: return 45;
        case 261: return 46;
        case 262: return 39;
        case 263: return 37;
        case 264: return 40;
        case 265: return 38;
        case 266: return 33;
        case 267: return 34;
        case 268: return 36;
        case 269: return 35;
        case 330: return 110;
        case 331: return 111;
        case 332: return 106;
        case 333: return 109;
        case 334: return 107;
        case 340: case 344: return 16;
        case 341: case 345: return 17;
        default: return 0;
    }
}

// Takes an engine key code, not a window-system number.
int KeyToChar(int key) {
    switch (key) {
        case 8: case 9: case 13: case 27: return key;
        case 46: return 127;
        // Page Up through Down (33 to 40) and Insert (45) are returned as 65536 plus the code, so
        // Left (37) gives 65573; any other code gives 0.
        default: return (key >= 33 && key <= 40) || key == 45 ? 65536 + key : 0;
    }
}
