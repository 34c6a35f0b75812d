// Decoding of score requests and formatting of replies. The payload is parsed by position, never by
// splitting at "{", because names may contain "{".
#include "server/protocol.h"

#include <charconv>
#include <ctime>

#include "exchange/scorecode.h"

namespace scores {
namespace {

namespace sc = scorecode;

// Every payload must end with exactly this text after its last field. DecodeSubmission compares
// the remainder with it, and PlainPayload appends it.
constexpr std::string_view kTrailer = "OKRA{";
using sc::kNameLength;
using sc::kUserIdDigits;
constexpr std::size_t kNumberDigits = 4;
// Eight digits bound a decimal field to 99,999,999, which equals kMaxScore, so no separate range
// check is needed.
constexpr std::size_t kMaxDecimalDigits = 8;  // kMaxScore

// An empty string does not count as digits, so empty fields fail.
bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Parse errors are ignored and leave 0. Callers check AllDigits first, and the longest text passed
// here is eight digits, which fits int64_t.
int64_t DigitsValue(std::string_view s) {
    int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

bool Fail(std::string& reason, std::string text) {
    reason = std::move(text);
    return false;
}

// Left-pads with zeros and keeps the last four characters: 42 gives "000042", then "0042".
std::string FourDigits(int n) {
    std::string s = "0000" + std::to_string(n);
    return s.substr(s.size() - kNumberDigits);
}

// A plausible user id: the date YYYYMMDD then the time HHMMSS and three random digits.
bool ValidUserId(std::string_view id) {
    // Fixed positions: year 0-3, month 4-5, day 6-7, hour 8-9, minute 10-11, second 12-13. The
    // trailing random digits are not examined. Callers check length and digits beforehand.
    auto part = [&](std::size_t pos, std::size_t len) { return DigitsValue(id.substr(pos, len)); };
    int64_t year = part(0, 4), month = part(4, 2), day = part(6, 2);
    int64_t hour = part(8, 2), minute = part(10, 2), second = part(12, 2);
    // Each field is checked alone: day 31 passes for any month, and second 60 allows a leap
    // second.
    return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 &&
           second <= 60;
}

// Reads one decimal field ended by "{" at `pos`: digits only, no leading zero, at most kMaxScore.
bool ReadDecimalField(std::string_view text, std::size_t& pos, int64_t& value) {
    // Example: with text "120{3{" and pos 0, this reads 120 and leaves pos at 4, on "3{".
    std::size_t end = text.find('{', pos);
    if (end == std::string_view::npos) return false;
    std::string_view digits = text.substr(pos, end - pos);
    if (!AllDigits(digits) || digits.size() > kMaxDecimalDigits || (digits.size() > 1 && digits[0] == '0'))
        return false;
    value = DigitsValue(digits);
    pos = end + 1;
    return true;
}

// Reads a fixed-width field followed by "{".
bool ReadFixedField(std::string_view text, std::size_t& pos, std::size_t width, std::string_view& field) {
    // The separator must sit exactly at pos + width. Testing with >= keeps that index inside the
    // text. The field's contents are left to the caller.
    if (pos + width >= text.size() || text[pos + width] != '{') return false;
    field = text.substr(pos, width);
    pos += width + 1;
    return true;
}

std::string DateText(int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // Gives the date in UTC: 0 gives "1970-01-01". A time gmtime_r cannot convert yields an empty
    // date field.
    if (!gmtime_r(&t, &tm)) return "";
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

}  // namespace

bool PlausibleUserId(std::string_view id) {
    // Length and digits are checked first, so ValidUserId only sees kUserIdDigits digits.
    return id.size() == kUserIdDigits && AllDigits(id) && ValidUserId(id);
}

bool ParseScoreQuery(std::string_view query, ScoreQuery& out, std::string& reason) {
    bool haveGame = false, haveScore = false;
    // Values are kept raw; Score is unescaped later, in DecodeSubmission. An empty query fails as
    // "missing Game", and a trailing "&" just ends the loop.
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) return Fail(reason, "malformed query parameter");
        std::string_view key = pair.substr(0, eq), value = pair.substr(eq + 1);
        if (key == "Game" && !haveGame) {
            out.game = value;
            haveGame = true;
        } else if (key == "Score" && !haveScore) {
            out.score = value;
            haveScore = true;
        } else {
            // A second Game or Score is reported by name; any other key is refused outright.
            return Fail(reason, key == "Game" || key == "Score" ? "repeated parameter " + std::string(key)
                                                                : "unexpected parameter");
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    if (!haveGame) return Fail(reason, "missing parameter Game");
    if (!haveScore) return Fail(reason, "missing parameter Score");
    return true;
}

bool DecodeSubmission(const ScoreQuery& query, std::string_view keyword, Submission& out,
                      std::string& reason) {
    // Checked as text, so the query must send "0042" rather than "42".
    if (query.game.size() != kNumberDigits || !AllDigits(query.game))
        return Fail(reason, "Game must be 4 digits");
    int game = static_cast<int>(DigitsValue(query.game));
    if (game < 1) return Fail(reason, "Game must be at least 1");
    // The length is capped before unescaping, which bounds the work done on oversized input.
    if (query.score.size() > kMaxEscapedPayload) return Fail(reason, "Score too long");
    auto scrambled = sc::Unescape(query.score);
    if (!scrambled) return Fail(reason, "broken escape in Score");
    sc::ScrambleTable table{};
    // The table depends on both the keyword and the game number, so the same scrambled text
    // decodes differently for each game. A false result is reported as a missing keyword.
    if (!sc::Rescramble(table, keyword, game)) return Fail(reason, "no keyword configured");
    std::string text = sc::Unscramble(table, *scrambled);

    const std::string bad = "Score does not decode to a valid record";
    std::size_t pos = 0;
    std::string_view userId, name, gameField, version, special;
    // Fixed-width fields in order: user id, name, game, version, special, each closed by "{". The
    // name is taken by width alone, so it may hold "{" or any other byte.
    if (!ReadFixedField(text, pos, kUserIdDigits, userId) || !ReadFixedField(text, pos, kNameLength, name) ||
        !ReadFixedField(text, pos, kNumberDigits, gameField) ||
        !ReadFixedField(text, pos, kNumberDigits, version) ||
        !ReadFixedField(text, pos, kNumberDigits, special))
        return Fail(reason, bad);
    if (!AllDigits(userId) || !AllDigits(gameField) || !AllDigits(version) || !AllDigits(special))
        return Fail(reason, bad);
    if (!ValidUserId(userId)) return Fail(reason, "implausible user id");
    // Compared as text: the payload's four digits must equal the query's exactly.
    if (gameField != query.game) return Fail(reason, "game number does not match Game");
    Submission s;
    s.game = game;
    s.userId = userId;
    s.name = name;
    s.version = static_cast<int>(DigitsValue(version));
    s.special = static_cast<int>(DigitsValue(special));
    if (s.version < 1) return Fail(reason, "version must be at least 1");
    // Only special 0 carries runs: three score/awards pairs, difficulty 1 first. Any other value
    // goes straight to the trailer check.
    if (s.special == 0) {
        for (auto& run : s.best)
            if (!ReadDecimalField(text, pos, run.score) || !ReadDecimalField(text, pos, run.awards))
                return Fail(reason, bad);
        for (const auto& run : s.best)
            if (run.score == 0 && run.awards != 0) return Fail(reason, "awards without a score");
    }
    // Anything after the last field other than the exact trailer, including extra fields, fails.
    if (text.substr(pos) != kTrailer) return Fail(reason, bad);
    out = std::move(s);
    return true;
}

// Builds the text DecodeSubmission reads. A round trip therefore needs s.name to be exactly
// kNameLength characters and userId kUserIdDigits long. std::to_string writes no leading zero,
// which matches ReadDecimalField.
std::string PlainPayload(const Submission& s) {
    std::string p = s.userId + "{" + s.name + "{" + FourDigits(s.game) + "{" + FourDigits(s.version) + "{" +
                    FourDigits(s.special) + "{";
    if (s.special == 0)
        for (const auto& run : s.best)
            p += std::to_string(run.score) + "{" + std::to_string(run.awards) + "{";
    return p + std::string(kTrailer);
}

std::string RequestTarget(const Submission& s, std::string_view keyword) {
    sc::ScrambleTable table{};
    sc::Rescramble(table, keyword, s.game);
    return std::string(kScoresPath) + "?Game=" + FourDigits(s.game) +
           "&Score=" + sc::Escape(sc::Scramble(table, PlainPayload(s)));
}

std::string ReplyName(std::string_view name) {
    // find_last_not_of gives npos for an empty or all-blank name, and npos + 1 wraps to 0, so such
    // a name becomes empty.
    std::string out(name.substr(0, name.find_last_not_of(' ') + 1));
    for (char& c : out)
        if (c == '{') c = '(';
    return out;
}

std::string FormatReply(const Boards& boards) {
    std::string r = "OnlineScores{";
    r.reserve(1024);
    // Each difficulty gets five places of four fields, then its number and label: 22 fields, as
    // kFieldsPerGameType says. Entries past the fifth are not sent.
    for (int i = 0; i < kGameTypes; ++i) {
        const auto& board = boards[i];
        for (int j = 0; j < kPlaces; ++j) {
            r += std::to_string(j + 1) + "{";
            if (j < static_cast<int>(board.size())) {
                const BoardEntry& e = board[j];
                r += ReplyName(e.name) + "{" + std::to_string(e.score) + "{" + DateText(e.achieved) + "{";
            } else {
                // An empty place follows its rank with an empty name, score 0 and an empty date.
                r += "{0{{";
            }
        }
        r += std::to_string(i + 1) + "{" + std::string(kGameTypeLabels[i]) + "{";
    }
    return r;
}

}  // namespace scores
