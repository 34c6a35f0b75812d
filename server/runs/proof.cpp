// A proof's header as the boards use it.
#include "server/runs/proof.h"

namespace scores {

Result<proof::Header> ReadProofHeader(std::string_view text) {
    proof::Header h;
    std::size_t at = 0;
    int lines = 0;
    std::string reason;
    if (!proof::ReadHeader(text, &h, &at, &lines, &reason)) return Failure{reason};
    // The score exchange's own rule on ids (a real date and time), as a score send gets it.
    if (!PlausibleUserId(h.userId)) return Failure{"implausible user id"};
    return h;
}

int GameType(const proof::Header& header) { return header.difficulty + 1; }

std::string PaddedName(const proof::Header& header) {
    return header.name + std::string(proof::kMaxNameLength - header.name.size(), ' ');
}

Submission AsSubmission(const proof::Header& header) {
    Submission s;
    s.game = header.game;
    s.userId = header.userId;
    s.name = PaddedName(header);
    s.version = 1;
    s.best[GameType(header) - 1] = BestRun{header.score, header.awards};
    return s;
}

}  // namespace scores
