// Proof header and verifier verdict parsing.
#include "server/proof.h"

#include <algorithm>
#include <charconv>

namespace scores {
namespace {

// Names longer than this are refused; shorter ones are padded with blanks to this width.
constexpr std::size_t kNameLength = 13;
constexpr std::size_t kMaxBuildLength = 64;
// Cap on a rejection reason taken from verifier output: longer text is cut, not refused.
constexpr std::size_t kMaxReasonLength = 300;

// Stores the explanation and returns false, so callers can fail in one `return Fail(...)`.
bool Fail(std::string& reason, std::string text) {
    reason = std::move(text);
    return false;
}

// Strict non-negative decimal: no sign, no leading zero ("0" passes, "007" does not), no trailing
// text, and overflow makes from_chars report an error. `out` may already be written when this
// returns false, so callers discard it then.
template <class T>
bool Number(std::string_view text, T& out) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

// Refuses ASCII control bytes and DEL; bytes from 0x80 up pass, so UTF-8 text is accepted byte by
// byte.
bool Printable(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// Returns the text before the next newline and moves `rest` past it; without a newline it returns
// all of `rest` and leaves it empty, which ends the header loop.
std::string_view NextLine(std::string_view& rest) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    return line;
}

}  // namespace

bool ParseProofHeader(std::string_view proof, ProofHeader& out, std::string& reason) {
    // The size is checked before anything is scanned, so an oversized proof is refused without
    // reading its lines.
    if (proof.size() > kMaxProofBytes) return Fail(reason, "proof larger than 4 MiB");
    std::string_view rest = proof;
    std::string_view first = NextLine(rest);
    // Tolerates CRLF line ends, on the version line and on every header line below.
    if (first.ends_with('\r')) first.remove_suffix(1);
    if (first != kProofVersionLine)
        return Fail(reason, "not a run proof (the first line must be \"cratecrawl-proof 1\")");
    // The header lines come first, each once; the server needs four of them (build is kept when given).
    constexpr std::string_view kKeys[] = {"game", "player", "difficulty", "claim", "build", "updates"};
    // The first four keys (game, player, difficulty, claim) are mandatory. The "build" key is
    // optional. The "updates" key is only checked for repetition; its value is never read.
    constexpr std::size_t kRequired = 4;
    // One flag per key, indexed like kKeys, so a second line with the same key is caught.
    bool seen[std::size(kKeys)] = {};
    // Filled in a local copy and moved into `out` only at the end, so `out` is untouched on any
    // failure.
    ProofHeader h;
    while (!rest.empty()) {
        std::string_view line = NextLine(rest);
        if (line.ends_with('\r')) line.remove_suffix(1);
        auto space = line.find(' ');
        std::string_view key = line.substr(0, space);
        // A line without a blank gives an empty value, which every key's check below refuses,
        // except the "updates" key.
        std::string_view value = space == std::string_view::npos ? "" : line.substr(space + 1);
        std::size_t k = std::find(std::begin(kKeys), std::end(kKeys), key) - std::begin(kKeys);
        // The first line whose first word is not a known key, an empty line included, ends the
        // header; the rest is left to the verifier.
        if (k == std::size(kKeys)) break;
        if (seen[k]) return Fail(reason, "repeated header line " + std::string(key));
        seen[k] = true;
        if (key == "game") {
            if (!Number(value, h.game) || h.game < 1 || h.game > kMaxGame)
                return Fail(reason, "bad game number");
        } else if (key == "build") {
            if (value.empty() || value.size() > kMaxBuildLength || !Printable(value))
                return Fail(reason, "bad build");
            h.build = value;
        } else if (key == "player") {
            auto gap = value.find(' ');
            std::string_view id = value.substr(0, gap);
            // The game drops the name's trailing blanks; the boards keep names padded, as the game sends
            // them.
            std::string_view name = gap == std::string_view::npos ? "" : value.substr(gap + 1);
            if (!PlausibleUserId(id)) return Fail(reason, "implausible user id");
            if (name.size() > kNameLength || !Printable(name))
                return Fail(reason, "bad player name (at most 13 printable characters)");
            h.userId = id;
            // Example: "Ann" becomes "Ann" plus ten blanks. The size check above keeps the blank
            // count from underflowing.
            h.name = std::string(name) + std::string(kNameLength - name.size(), ' ');
        } else if (key == "difficulty") {
            int d = -1;
            // Number already refuses negatives, so only 0, 1 and 2 pass.
            if (!Number(value, d) || d >= kGameTypes) return Fail(reason, "bad difficulty (0, 1 or 2)");
            h.gameType = d + 1;
        } else if (key == "claim") {
            auto gap = value.find(' ');
            // Example: "claim 1200 4" gives score 1200 and awards 4. A missing second number, or
            // one above kMaxScore, fails.
            if (gap == std::string_view::npos || !Number(value.substr(0, gap), h.score) ||
                !Number(value.substr(gap + 1), h.awards) || h.score > kMaxScore || h.awards > kMaxScore)
                return Fail(reason, "bad claim (score and awards, whole numbers)");
        }
    }
    // kRequired relies on the mandatory keys standing first in kKeys.
    for (std::size_t k = 0; k < kRequired; ++k)
        if (!seen[k]) return Fail(reason, "missing header line " + std::string(kKeys[k]));
    out = std::move(h);
    return true;
}

// Makes a score send with version 1 and special 0. Only the header's own difficulty gets a best
// run; the other two stay at 0/0, meaning no run.
Submission AsSubmission(const ProofHeader& header) {
    Submission s;
    s.game = header.game;
    s.userId = header.userId;
    s.name = header.name;
    s.version = 1;
    // After a successful parse gameType is 1..3, so the index is 0..2.
    s.best[header.gameType - 1] = BestRun{header.score, header.awards};
    return s;
}

namespace {

// One line of the verdict's form.
bool ParseVerdict(std::string_view line, VerifierLine& out) {
    // PROOF is the name the verifier was given ("-" here), so it holds no blank.
    std::string_view words[8];
    // After the loop, `more` tells whether a blank followed the eighth word, and `line` holds the
    // text after it. With fewer than eight words the later ones are empty, so the checks below
    // fail.
    bool more = false;
    for (std::string_view& word : words) {
        auto space = line.find(' ');
        word = line.substr(0, space);
        more = space != std::string_view::npos;
        line.remove_prefix(more ? space + 1 : line.size());
    }
    // words[0], the proof's name, is not checked.
    if (words[1] != "score" || words[3] != "awards" || words[5] != "updates") return false;
    VerifierLine v;
    if (!Number(words[2], v.score) || !Number(words[4], v.awards) || !Number(words[6], v.updates))
        return false;
    // Example: "- score 120 awards 3 updates 4500 verified" passes. The same line with anything
    // after "verified" does not.
    if (words[7] == "verified" && !more) {
        v.verified = true;
    } else if (words[7] == "rejected") {
        // A bare "rejected", or one followed only by a blank, gets the reason "rejected". Longer
        // reasons are cut to kMaxReasonLength bytes and must still be printable.
        v.reason = more && !line.empty() ? std::string(line.substr(0, kMaxReasonLength)) : "rejected";
        if (!Printable(v.reason)) return false;
    } else {
        return false;
    }
    out = std::move(v);
    return true;
}

}  // namespace

bool ParseVerifierLine(std::string_view output, VerifierLine& out) {
    // The last line of the verdict's form counts: the game's code may print a line of its own.
    while (!output.empty()) {
        while (!output.empty() && output.back() == '\n') output.remove_suffix(1);
        // Trailing newlines are dropped first, so the last non-empty line is tried.
        auto nl = output.rfind('\n');
        std::string_view line = nl == std::string_view::npos ? output : output.substr(nl + 1);
        if (ParseVerdict(line, out)) return true;
        // Removing a failed line leaves the newline before it, which the next pass strips.
        // Example: with "- score 1 awards 0 updates 9 verified\nnote", "note" fails and the
        // verdict line above it is taken. `out` is written only when ParseVerdict succeeds.
        output.remove_suffix(line.size());
    }
    return false;
}

}  // namespace scores
