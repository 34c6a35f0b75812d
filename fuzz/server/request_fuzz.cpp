// Feeds arbitrary bytes to the score server's request handling: the HTTP head parser with the server's
// limits, then the query and payload decoder and the Accept-Encoding reader; the bytes also go to the
// decoder directly as a query, and, scrambled and escaped as the game does, as the plain payload (which
// reaches the field checks), and to the Accept-Encoding reader as a header's value.
// Whatever decodes must encode back to the same submission, and its reply must keep the field layout.
#include <algorithm>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "exchange/scorecode.h"
#include "server/gzip.h"
#include "server/httpserver.h"
#include "server/protocol.h"

namespace {

namespace http = boost::beast::http;

void DecodeQuery(const scores::ScoreQuery& q);

void Decode(std::string_view query) {
    scores::ScoreQuery q;
    std::string reason;
    if (scores::ParseScoreQuery(query, q, reason)) DecodeQuery(q);
}

void DecodeQuery(const scores::ScoreQuery& q) {
    scores::Submission s;
    std::string reason;
    if (!scores::DecodeSubmission(q, scorecode::kKeyword, s, reason)) {
        if (reason.empty() || reason.find('\n') != std::string::npos) std::abort();
        return;
    }
    std::string again = scores::RequestTarget(s, scorecode::kKeyword);
    scores::ScoreQuery q2;
    scores::Submission s2;
    if (!scores::ParseScoreQuery(again.substr(again.find('?') + 1), q2, reason) ||
        !scores::DecodeSubmission(q2, scorecode::kKeyword, s2, reason) || !(s2 == s))
        std::abort();
    scores::Boards boards;
    boards[0].push_back(scores::BoardEntry{s.userId, s.name, s.best[0].score, s.best[0].awards, 0});
    std::string reply = scores::FormatReply(boards);
    if (std::count(reply.begin(), reply.end(), '{') != 1 + scores::kGameTypes * scores::kFieldsPerGameType)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    Decode(input);
    scores::AcceptsGzip(input);
    scorecode::ScrambleTable table{};
    scorecode::Rescramble(table, scorecode::kKeyword, 545);
    DecodeQuery(scores::ScoreQuery{"0545", scorecode::Escape(scorecode::Scramble(table, input))});

    http::request_parser<http::empty_body> parser;
    parser.header_limit(scores::kMaxRequestHead);
    parser.body_limit(0);
    parser.eager(true);
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(data, size), ec);
    if (ec || !parser.is_header_done()) return 0;
    scores::AcceptsGzip(parser.get()[http::field::accept_encoding]);
    std::string_view target = parser.get().target();
    auto q = target.find('?');
    if (q != std::string_view::npos && target.substr(0, q) == scores::kScoresPath)
        Decode(target.substr(q + 1));
    return 0;
}
