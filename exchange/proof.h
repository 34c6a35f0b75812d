// The run-proof contract between the game, which writes proofs and verifies them, and the score server,
// which takes them in and reads the verifier's verdict: the version line, the bounds, the header lines
// with their ranges, the field reader every line goes through, and the verdict line. Both sides read a
// proof's head with these functions, so a proof the server takes in is one the verifier can read.
// Standard C++ only (game/PROOF.md gives the whole grammar).
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "exchange/scorecode.h"

namespace proof {

constexpr std::string_view kVersionWord = "cratecrawl-proof";
constexpr int kVersion = 1;
constexpr int kGameNumber = 545;
constexpr std::size_t kMaxBytes = std::size_t{4} << 20;
constexpr std::size_t kMaxLineBytes = 512;
constexpr int kMaxUpdates = 432000;  // two hours at 60 updates a second
constexpr long long kMaxClaim = 2147483647;
constexpr std::size_t kMaxBuildLength = 64;
constexpr std::size_t kMaxNameLength = scorecode::kNameLength;  // the score send's name field
constexpr int kDifficulties = 3;                                // 0 Easy, 1 Normal, 2 Hard
constexpr std::size_t kMaxReasonLength = 300;                   // of a verdict's reason, as read back

// The header lines, every one required once, before any other line: the order a proof is written in.
constexpr std::string_view kHeaderKeys[] = {"game", "build", "player", "difficulty", "claim", "updates"};
constexpr std::size_t kHeaderLines = std::size(kHeaderKeys);

// Who played what, and the claim.
struct Header {
    int game = 0;
    std::string build, userId;
    std::string name;    // as typed, trailing blanks dropped: 0..13 printable characters
    int difficulty = 0;  // 0..2
    long long score = 0, awards = 0;
    int updates = 0;  // 1..kMaxUpdates
    bool operator==(const Header&) const = default;
};

inline bool IsPrintable(std::string_view text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The next line of `text` from `*at` (without its "\n" and a "\r" before it); false at the end.
inline bool NextLine(std::string_view text, std::size_t* at, std::string_view* line) {
    if (*at >= text.size()) return false;
    std::size_t end = text.find('\n', *at);
    if (end == std::string_view::npos) end = text.size();
    *line = text.substr(*at, end - *at);
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    *at = end + 1;
    return true;
}

// The fields of one line, read left to right, separated by blanks and tabs. Numbers are decimal and
// must fill their field; floats must be finite.
class Fields {
public:
    explicit Fields(std::string_view line) : rest(line) {}

    bool Word(std::string_view* word) {
        Skip();
        std::size_t end = rest.find_first_of(" \t");
        if (end == std::string_view::npos) end = rest.size();
        *word = rest.substr(0, end);
        rest.remove_prefix(end);
        return !word->empty();
    }
    template <class T>
    bool Int(T* value, T low, T high) {
        std::string_view w;
        if (!Word(&w)) return false;
        auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), *value);
        return ec == std::errc() && end == w.data() + w.size() && *value >= low && *value <= high;
    }
    bool Float(float* value, float low, float high) {
        std::string_view w;
        if (!Word(&w)) return false;
        auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), *value);
        return ec == std::errc() && end == w.data() + w.size() && std::isfinite(*value) && *value >= low &&
               *value <= high;
    }
    // The rest of the line after the one separator that follows the last field read.
    std::string_view Rest() const { return rest.empty() ? rest : rest.substr(1); }
    bool AtEnd() {
        Skip();
        return rest.empty();
    }

private:
    void Skip() {
        std::size_t n = rest.find_first_not_of(" \t");
        rest.remove_prefix(n == std::string_view::npos ? rest.size() : n);
    }
    std::string_view rest;
};

// Reads the version line. False with the reason when the text is not a proof of this version.
inline bool ReadVersionLine(std::string_view line, std::string* why) {
    std::string word = std::string(kVersionWord) + " ";
    if (line.substr(0, word.size()) != word) {
        *why = "not a run proof (it does not begin \"" + word + std::to_string(kVersion) + "\")";
        return false;
    }
    int version = 0;
    std::string_view number = line.substr(word.size());
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), version);
    if (ec != std::errc() || end != number.data() + number.size() || version < 1) {
        *why = "not a run proof (its version word is \"" + std::string(line.substr(0, 40)) + "\")";
        return false;
    }
    if (version != kVersion) {
        *why = "proof version " + std::to_string(version) + " is newer than this verifier (" +
               std::to_string(kVersion) + ")";
        return false;
    }
    return true;
}

// The header key a line starts with: its index in kHeaderKeys, or kHeaderLines for any other line.
inline std::size_t HeaderKey(std::string_view line) {
    std::string_view key;
    Fields(line).Word(&key);
    return static_cast<std::size_t>(std::find(std::begin(kHeaderKeys), std::end(kHeaderKeys), key) -
                                    std::begin(kHeaderKeys));
}

// Reads one header line into `h`. False with the reason (the line and its rule) when a value is out of
// its range. The game number is read as a number here; which games a reader takes is its own rule.
inline bool ReadHeaderLine(std::string_view line, Header* h, std::string* why) {
    Fields f(line);
    std::string_view key;
    f.Word(&key);
    auto bad = [&](const std::string& rule) {
        *why = "\"" + std::string(line.substr(0, 80)) + "\": " + rule;
        return false;
    };
    if (key == "game") {
        return (f.Int(&h->game, 1, 9999) && f.AtEnd()) || bad("a game number");
    }
    if (key == "build") {
        std::string_view text = f.Rest();
        if (text.empty() || text.size() > kMaxBuildLength || !IsPrintable(text))
            return bad("1.." + std::to_string(kMaxBuildLength) + " printable characters");
        h->build = text;
        return true;
    }
    if (key == "player") {
        std::string_view id;
        f.Word(&id);
        std::string_view name = f.Rest();
        if (id.size() != scorecode::kUserIdDigits ||
            !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return bad("the user id is " + std::to_string(scorecode::kUserIdDigits) + " digits");
        }
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (name.size() > kMaxNameLength || !IsPrintable(name))
            return bad("the name is at most " + std::to_string(kMaxNameLength) + " printable characters");
        h->userId = id, h->name = name;
        return true;
    }
    if (key == "difficulty") {
        return (f.Int(&h->difficulty, 0, kDifficulties - 1) && f.AtEnd()) ||
               bad("0 Easy, 1 Normal or 2 Hard");
    }
    if (key == "claim") {
        return (f.Int(&h->score, 0LL, kMaxClaim) && f.Int(&h->awards, 0LL, kMaxClaim) && f.AtEnd()) ||
               bad("a score and an award count, 0.." + std::to_string(kMaxClaim));
    }
    if (key == "updates") {
        return (f.Int(&h->updates, 1, kMaxUpdates) && f.AtEnd()) ||
               bad("1.." + std::to_string(kMaxUpdates) + " updates");
    }
    *why = "cannot read \"" + std::string(line.substr(0, 80)) + "\"";
    return false;
}

// Reads the version line and the header of `text`, leaving `*at` at the first line after the header and
// `*lines` at the number of lines read. False with the reason ("line N: ..." where a line is at fault).
inline bool ReadHeader(std::string_view text, Header* h, std::size_t* at, int* lines, std::string* why) {
    *h = Header();
    *at = 0, *lines = 0;
    if (text.size() > kMaxBytes) {
        *why = "larger than " + std::to_string(kMaxBytes >> 20) + " MiB";
        return false;
    }
    std::string_view line;
    if (!NextLine(text, at, &line)) line = {};
    *lines = 1;
    if (!ReadVersionLine(line, why)) return false;
    bool seen[kHeaderLines] = {};
    for (std::size_t next = *at; NextLine(text, &next, &line); *at = next) {
        std::size_t key = line.size() > kMaxLineBytes ? kHeaderLines : HeaderKey(line);
        if (key == kHeaderLines) break;
        ++*lines;
        std::string reason = "a second \"" + std::string(kHeaderKeys[key]) + "\" line";
        if (seen[key] || !ReadHeaderLine(line, h, &reason)) {
            *why = "line " + std::to_string(*lines) + ": " + reason;
            return false;
        }
        seen[key] = true;
    }
    for (std::size_t key = 0; key < kHeaderLines; ++key) {
        if (!seen[key]) {
            *why = "no \"" + std::string(kHeaderKeys[key]) + "\" line";
            return false;
        }
    }
    return true;
}

// What the verifier found: the score, awards and updates the run recomputed (0 when the proof could not
// be read) and, when rejected, why in one line.
struct Verdict {
    bool verified = false;
    long long score = 0, awards = 0;
    int updates = 0;
    std::string reason;
    bool operator==(const Verdict&) const = default;
};

// The verifier's line for the proof named `name` (a file name or "-", never blank):
//     NAME score S awards A updates U verified
//     NAME score S awards A updates U rejected REASON
inline std::string VerdictLine(const std::string& name, const Verdict& v) {
    std::string line = name + " score " + std::to_string(v.score) + " awards " + std::to_string(v.awards) +
                       " updates " + std::to_string(v.updates);
    return line + (v.verified ? " verified" : " rejected " + v.reason);
}

namespace detail {

template <class T>
bool Count(std::string_view word, T* value) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *value);
    return !word.empty() && word[0] != '-' && ec == std::errc() && end == word.data() + word.size();
}

// One line of the verdict's form.
inline bool ReadVerdict(std::string_view line, Verdict* out) {
    std::string_view words[8];
    bool more = false;
    for (std::string_view& word : words) {
        std::size_t space = line.find(' ');
        word = line.substr(0, space);
        more = space != std::string_view::npos;
        line.remove_prefix(more ? space + 1 : line.size());
    }
    Verdict v;
    if (words[1] != "score" || words[3] != "awards" || words[5] != "updates" || !Count(words[2], &v.score) ||
        !Count(words[4], &v.awards) || !Count(words[6], &v.updates)) {
        return false;
    }
    if (words[7] == "verified" && !more) {
        v.verified = true;
    } else if (words[7] == "rejected") {
        v.reason = more && !line.empty() ? std::string(line.substr(0, kMaxReasonLength)) : "rejected";
        if (!IsPrintable(v.reason)) return false;
    } else {
        return false;
    }
    *out = std::move(v);
    return true;
}

}  // namespace detail

// Reads a verifier's output: its last line of the verdict's form (the game's code may print lines of its
// own before it); false when there is none.
inline bool ReadVerdictLine(std::string_view output, Verdict* out) {
    while (!output.empty()) {
        while (!output.empty() && output.back() == '\n') output.remove_suffix(1);
        std::size_t nl = output.rfind('\n');
        std::string_view line = nl == std::string_view::npos ? output : output.substr(nl + 1);
        if (detail::ReadVerdict(line, out)) return true;
        output.remove_suffix(line.size());
    }
    return false;
}

}  // namespace proof
