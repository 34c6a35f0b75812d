// The operator's commands, run as `cratecrawl-scores admin [--db URL] COMMAND ...` on the database a
// server uses (also while it runs: the servers pick the change up within a second).
//   list GAME DIFFICULTY [COUNT]          a board, hidden entries included and marked
//   hide|show|delete GAME USERID [DIFFICULTY]
//                                         one entry, or without DIFFICULTY the player on every board
#pragma once

namespace scores {

// Runs one command; argv holds what follows "admin". Returns the process exit code.
int RunAdmin(int argc, char** argv);

}  // namespace scores
