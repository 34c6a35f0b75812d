// The server's log: one line per event on standard error, with the UTC time. Trouble that repeats
// (a database outage fails every batch) is logged at most once per interval per kind, with a count of
// what was left out in between. Thread-safe.
#pragma once

#include <string>

namespace scores {

void Log(const std::string& line);
// `kind` groups the lines that are throttled together, e.g. "store" or "load".
void LogThrottled(const std::string& kind, const std::string& line);

}  // namespace scores
