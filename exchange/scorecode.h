// The score code shared by the game and the score server: the keyword, the scramble alphabet, the keyed
// scramble and its inverse, and the marker escapes that carry a scrambled text in a URL.
// Standard C++ only: the game's identity code and the server both include this header.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace scorecode {

// The fixed fields of a score send that name the player: the user id (17 digits: install date, time and
// three random digits) and the name, padded with blanks to its length.
constexpr std::size_t kUserIdDigits = 17;
constexpr std::size_t kNameLength = 13;

// Alphabet size: the codes 32..126, every printable ASCII character, so any name character the game
// can produce survives the scramble.
constexpr int kAlphabet = 95;
constexpr int kFirstCode = 32;

// The game's keyword (91 characters).
constexpr std::string_view kKeyword =
    "Deep in the crate halls the monsters wake; shoot first and count your coins on the way out!";
static_assert(kKeyword.size() == 91);

constexpr std::size_t kTableSize = 64;
using ScrambleTable = std::array<int, kTableSize>;

// Rebuilds `table` from the keyword and the game number; leaves it as it was (and returns false) when
// the keyword is empty or the game number is not positive. Works on any code-unit type.
template <class CharT>
bool Rescramble(ScrambleTable& table, std::basic_string_view<CharT> keyword, int gameNum) {
    if (keyword.empty() || gameNum <= 0) return false;
    for (std::size_t i = 0; i < kTableSize; ++i) {
        // Code units are taken as unsigned 16-bit values.
        long k = static_cast<unsigned short>(keyword[i % keyword.size()]);
        table[i] = static_cast<int>((k + static_cast<long>(i) + gameNum) % kAlphabet);
    }
    return true;
}

inline bool Rescramble(ScrambleTable& table, std::string_view keyword, int gameNum) {
    return Rescramble<char>(table, keyword, gameNum);
}

namespace detail {
// The running offset r for each position depends only on the table, never on the text, which is what
// makes the transform reversible: each output character is its input shifted by r.
template <class CharT>
std::basic_string<CharT> Shift(const ScrambleTable& table, std::basic_string_view<CharT> text,
                               int direction) {
    std::basic_string<CharT> out(text.size(), CharT(kFirstCode));
    int r = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        long code = static_cast<long>(text[i]);
        if constexpr (sizeof(CharT) == 1) code = static_cast<unsigned char>(text[i]);
        int n = static_cast<int>(code - kFirstCode);
        if (n < 0 || n >= kAlphabet) n = 0;  // outside the alphabet counts as a blank
        r = (table[i % kTableSize] + r) % kAlphabet;
        n = ((n + direction * r) % kAlphabet + kAlphabet) % kAlphabet;
        out[i] = static_cast<CharT>(n + kFirstCode);
    }
    return out;
}
}  // namespace detail

template <class CharT>
std::basic_string<CharT> Scramble(const ScrambleTable& table, std::basic_string_view<CharT> text) {
    return detail::Shift(table, text, 1);
}

inline std::string Scramble(const ScrambleTable& table, std::string_view text) {
    return Scramble<char>(table, text);
}

// The inverse of Scramble for texts made of alphabet characters.
inline std::string Unscramble(const ScrambleTable& table, std::string_view text) {
    return detail::Shift<char>(table, text, -1);
}

// Each escaped character and the capital letter of its marker "*!X!*". The markers are made only of
// characters that are never escaped, so the order of replacement does not matter.
struct MarkerEscape {
    char plain;
    char letter;
};
constexpr std::array<MarkerEscape, 19> kMarkers = {{{'&', 'A'},
                                                    {'\\', 'B'},
                                                    {'\'', 'C'},
                                                    {'`', 'D'},
                                                    {'"', 'E'},
                                                    {'/', 'F'},
                                                    {'>', 'G'},
                                                    {'#', 'H'},
                                                    {'^', 'I'},
                                                    {'{', 'J'},
                                                    {'}', 'K'},
                                                    {'<', 'L'},
                                                    {'|', 'M'},
                                                    {'%', 'P'},
                                                    {'?', 'Q'},
                                                    {'+', 'R'},
                                                    {'$', 'S'},
                                                    {',', 'T'},
                                                    {' ', 'U'}}};
constexpr std::size_t kMarkerLength = 5;

inline std::optional<char> MarkerLetterFor(char plain) {
    for (const auto& m : kMarkers)
        if (m.plain == plain) return m.letter;
    return std::nullopt;
}

inline std::optional<char> PlainForMarkerLetter(char letter) {
    for (const auto& m : kMarkers)
        if (m.letter == letter) return m.plain;
    return std::nullopt;
}

inline std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (auto letter = MarkerLetterFor(c)) {
            out += "*!";
            out += *letter;
            out += "!*";
        } else {
            out += c;
        }
    }
    return out;
}

// Reverses Escape. Fails (nullopt) on a character that Escape never lets through: one of the escaped
// characters in the plain, or anything outside printable ASCII. A "*!X!*" whose X is not a marker
// letter is ordinary text.
inline std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c < kFirstCode || c >= kFirstCode + kAlphabet || MarkerLetterFor(c)) return std::nullopt;
        if (c == '*' && i + kMarkerLength <= text.size() && text[i + 1] == '!' && text[i + 3] == '!' &&
            text[i + 4] == '*') {
            if (auto plain = PlainForMarkerLetter(text[i + 2])) {
                out += *plain;
                i += kMarkerLength;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace scorecode
