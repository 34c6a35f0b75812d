// The boards as a web page: plain HTML with a small stylesheet, no script, readable on a phone and a
// desktop. Names come from players: every text from the database is escaped. Pure functions.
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

// `boards` in order; `verifiedOnly`: the server lists verified runs only; `games`: how many games the
// page holds (each board is then titled with its game).
std::string RenderPage(const std::vector<PageBoard>& boards, bool verifiedOnly, std::size_t games);

std::string EscapeHtml(std::string_view text);

}  // namespace scores
