// The boards as a web page: plain HTML with a small stylesheet, no script, readable on a phone and a
// desktop; the same look for the page's errors, and the robots.txt beside it. Names come from players:
// every text from the database is escaped. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/protocol.h"
#include "server/runs/runstore.h"

namespace scores {

struct PageBoard {
    int game = 0;
    int gameType = 0;  // 1..3
    std::vector<BoardRow> rows;
};

// The difficulty a page path names ("easy", "normal", "hard" or 1..3); 0 when none.
int PageDifficulty(std::string_view name);

// `boards` in order; `verifiedOnly`: the server lists verified runs only (no row then says so);
// `games`: how many games the page holds (each board is then titled with its game); `gameLink`: where
// the game can be had, linked from the page unless empty.
std::string RenderPage(const std::vector<PageBoard>& boards, bool verifiedOnly, std::size_t games,
                       std::string_view gameLink);

// A refused page request as a page: `title` (the status's reason phrase) and `reason`, with a way back to
// the boards.
std::string RenderErrorPage(std::string_view title, std::string_view reason);

// What crawlers may read: the boards, but neither the game's path, the proofs nor the operator's paths.
std::string_view RobotsText();

std::string EscapeHtml(std::string_view text);

}  // namespace scores
