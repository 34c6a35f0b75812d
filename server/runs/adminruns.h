// The operator's commands on run proofs, `cratecrawl-scores admin [--db URL] runs ...`:
//   list [STATE] [COUNT]      the newest runs (STATE queued, verifying, verified, rejected or all)
//   show ID [--proof]         one run: its header, state, verdict and claims; or the proof text itself
//   reverify ID               back to the queue; its place on the verified board waits for the verdict
//   delete ID                 gone, with its place on the verified board
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scores {

// `args` follows "runs". Returns the process exit code: 0 done, 1 nothing matched or the database
// failed, 2 a wrong command line.
int RunAdminRuns(const std::string& db, const std::vector<std::string_view>& args);

}  // namespace scores
