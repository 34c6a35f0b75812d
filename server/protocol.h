// The score exchange as the server sees it: the query of a request, the payload inside it (escaped,
// scrambled, fields at fixed positions) and the text of the reply with the online tables.
// Pure functions, no I/O: the HTTP layer, the tests, the benchmark and the fuzzer all call them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

constexpr int kGameTypes = 3;  // the difficulties, numbered 1..3
// Their names, as the reply, the web page and the operator's commands show them (index 0 is difficulty 1).
constexpr std::array<std::string_view, kGameTypes> kGameTypeLabels = {"Easy", "Normal", "Hard"};
constexpr int kPlaces = 5;
constexpr int kFieldsPerGameType = 22;
constexpr int kMaxGame = 9999;                    // sent as 4 digits
constexpr int64_t kMaxScore = 99'999'999;         // the boards show 8 digits
constexpr std::size_t kMaxEscapedPayload = 1024;  // a real payload escapes to well under 700 characters
constexpr std::string_view kScoresPath = "/Scores.php";

struct BestRun {
    int64_t score = 0;   // 0: no run on this difficulty
    int64_t awards = 0;  // award count of that run
    bool operator==(const BestRun&) const = default;
};

struct Submission {
    int game = 0;
    std::string userId;  // 17 digits, the identity
    std::string name;    // 13 characters as the game sends it
    int version = 0;
    int special = 0;  // 0: a score send; anything else asks for the tables only
    std::array<BestRun, kGameTypes> best{};
    bool operator==(const Submission&) const = default;
};

struct BoardEntry {
    std::string userId;
    std::string name;
    int64_t score = 0;
    int64_t awards = 0;
    int64_t achieved = 0;  // Unix seconds when the server first saw this score
    bool operator==(const BoardEntry&) const = default;
};

// The top five of each difficulty of one game, best first (index 0 is difficulty 1).
using Boards = std::array<std::vector<BoardEntry>, kGameTypes>;

struct ScoreQuery {
    std::string game;   // as sent, 4 digits
    std::string score;  // escaped and scrambled payload
};

// 17 digits that read as a date and a time, as every user id the game makes.
bool PlausibleUserId(std::string_view id);

// Splits a query text into its Game and Score values; each must appear exactly once and nothing else
// may. On failure `reason` holds a one-line explanation.
bool ParseScoreQuery(std::string_view query, ScoreQuery& out, std::string& reason);

// Unescapes, unscrambles with `keyword` and the query's game number, and validates every field.
bool DecodeSubmission(const ScoreQuery& query, std::string_view keyword, Submission& out,
                      std::string& reason);

// What the game sends: the plain payload, and the request target with the scrambled, escaped payload.
std::string PlainPayload(const Submission& s);
std::string RequestTarget(const Submission& s, std::string_view keyword);

// "OnlineScores{" and 22 fields per difficulty; per place: rank, name, score, date of the score, then
// the difficulty number and its label. Empty places have an empty name and score 0.
std::string FormatReply(const Boards& boards);

// A name as the reply carries it: trailing blanks removed, "{" (the field separator) shown as "(".
std::string ReplyName(std::string_view name);

}  // namespace scores
