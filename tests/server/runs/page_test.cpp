// What the web page tells a visitor and how it is served: what awards are, how to watch a run and where
// to get the game; the verified mark only where unverified runs are listed too; a browser's refusals as
// pages of the same look while the game's answers stay plain; robots.txt; and gzip where it is taken.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "server/gzip.h"
#include "tests/server/runs/fixture.h"

using namespace scorestest;

namespace {

constexpr const char* kGameLink = "https://example.org/cratecrawl";
constexpr const char* kBrowser = "text/html,application/xhtml+xml,*/*;q=0.8";

// A GET with these extra header lines (each ending in \r\n).
HttpReply GetWith(unsigned short port, const std::string& target, const std::string& headers) {
    return SendRaw(port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
}

// The value of a header of the reply, or "" when it has none.
std::string Header(const HttpReply& r, const std::string& name) {
    std::size_t at = r.raw.find("\r\n" + name + ": ");
    if (at == std::string::npos || at > r.raw.find("\r\n\r\n")) return "";
    at += name.size() + 4;
    return r.raw.substr(at, r.raw.find("\r\n", at) - at);
}

// A gzip member inflated; "!" when it is not one.
std::string Gunzip(const std::string& data) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "!";
    std::string out(1 << 22, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int result = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return result == Z_STREAM_END && z.avail_in == 0 ? out : "!";
}

}  // namespace

TEST_P(Runs, ThePageSaysWhatAwardsAreHowToWatchARunAndWhereToGetTheGame) {
    auto options = Verifying();
    options.gameLink = kGameLink;
    TestServer server(*db, options);
    std::string page = Get(server.Port(), "/").body;
    EXPECT_NE(page.find("Awards count the times a run scored"), std::string::npos) << page;
    EXPECT_NE(page.find("<meta name=\"description\" content=\"The best runs of Crate Crawl"),
              std::string::npos);
    EXPECT_NE(page.find("<a href=\"#watch\">How to watch a run</a>"), std::string::npos);
    EXPECT_NE(page.find("<h2 id=\"watch\">How to watch a run</h2>"), std::string::npos);
    EXPECT_NE(page.find("<code>cratecrawl --replay cratecrawl-run-ID.txt</code>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"https://example.org/cratecrawl\">Get the game</a>"), std::string::npos);

    TestServer unlinked(*db, Verifying());
    EXPECT_EQ(Get(unlinked.Port(), "/").body.find("et the game"), std::string::npos)
        << "no link where no address is stated";
}

// Where every run listed is verified, no column and no row says "verified"; where unverified scores are
// listed beside verified runs, the mark tells them apart.
TEST_P(Runs, TheVerifiedMarkShowsOnlyWhereUnverifiedRunsAreListed) {
    struct Case {
        scores::BoardSource boards;
        bool marked;
    };
    for (Case c : {Case{scores::BoardSource::All, true}, Case{scores::BoardSource::Verified, false}}) {
        SCOPED_TRACE(c.marked ? "all scores" : "verified runs only");
        db = MakeScratchDb(GetParam());
        TestServer server(*db, Verifying(1, c.boards));
        long long id = PostProof(server.Port(), ProofText(1, "Ann", 0, 900, 3, "fake ok\n"));
        ASSERT_EQ(WaitForRun(*db, id, "verified"), "verified");
        ASSERT_TRUE(FirstPlaceBecomes(server.Port(), 0, "Ann"));
        std::string page = Get(server.Port(), "/boards/easy").body;
        ASSERT_NE(page.find(">Ann<"), std::string::npos) << page;
        EXPECT_EQ(page.find("<th class=\"hide-narrow\">Verified</th>") != std::string::npos, c.marked);
        EXPECT_EQ(page.find("verified</td>") != std::string::npos, c.marked);
        EXPECT_EQ(page.find("&#10003; verified</a>") != std::string::npos, c.marked);
        EXPECT_NE(page.find(">proof</a>"), std::string::npos) << "the proof's link either way";
    }
}

// Refusals of a browser's requests are pages in the page's look; the same requests from a client that
// does not ask for HTML, and every answer on the game's path, stay one line of text.
TEST_P(Runs, ABrowserIsRefusedWithAPageAndTheGameWithALine) {
    TestServer server(*db, Verifying());
    struct Case {
        std::string target, accept;
        int status;
        std::string said;  // the reason, in the text or the page
        bool page;
    };
    const Case cases[] = {
        {"/boards/extreme", kBrowser, 404, "no such board (easy, normal or hard)", true},
        {"/nowhere", kBrowser, 404, "no such path", true},
        {"/runs/424242", kBrowser, 404, "no verified run 424242", true},
        {"/boards/extreme", "", 404, "no such board (easy, normal or hard)\n", false},
        {"/runs/424242", "*/*", 404, "no verified run 424242\n", false},
        {"/Scores.php", kBrowser, 400, "missing parameter Game\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " " + c.accept);
        HttpReply r =
            GetWith(server.Port(), c.target, c.accept.empty() ? "" : "Accept: " + c.accept + "\r\n");
        EXPECT_EQ(r.status, c.status);
        if (!c.page) {
            EXPECT_EQ(r.body, c.said);
            EXPECT_EQ(Header(r, "Content-Type"), "text/plain; charset=us-ascii");
            continue;
        }
        EXPECT_EQ(Header(r, "Content-Type"), "text/html; charset=utf-8");
        EXPECT_NE(Header(r, "Content-Security-Policy").find("default-src 'none'"), std::string::npos);
        EXPECT_NE(r.body.find("<title>Crate Crawl: Not Found</title>"), std::string::npos) << r.body;
        EXPECT_NE(r.body.find("<h2>Not Found</h2><p>" + c.said + ".</p>"), std::string::npos) << r.body;
        EXPECT_NE(r.body.find("--gold:#f0c04a"), std::string::npos) << "the page's own style";
        EXPECT_NE(r.body.find("<a href=\"/\">The score boards</a>"), std::string::npos);
    }
}

TEST_P(Runs, RobotsKeepOffTheGamesPathTheProofsAndTheOperatorsPaths) {
    TestServer server(*db, Verifying());
    HttpReply r = Get(server.Port(), "/robots.txt");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(Header(r, "Content-Type"), "text/plain; charset=us-ascii");
    EXPECT_EQ(
        r.body,
        "User-agent: *\nDisallow: /Scores.php\nDisallow: /runs/\nDisallow: /healthz\nDisallow: /metrics\n");
}

// Pages, error pages and proofs go gzipped to a client that takes gzip, and unchanged otherwise; the
// game's answers never do.
TEST_P(Runs, PagesAndProofsAreGzippedWhereTheClientTakesIt) {
    TestServer server(*db, Verifying());
    std::string rest = "fake ok\n";
    for (int i = 0; i < 200; ++i) rest += std::to_string(i) + " key 13 1 1\n";  // a proof worth compressing
    const std::string proof = ProofText(2, "Bo", 1, 4321, 3, rest);
    long long id = PostProof(server.Port(), proof);
    ASSERT_EQ(WaitForRun(*db, id, "verified"), "verified");
    const std::string download = "/runs/" + std::to_string(id);
    const std::string page = Get(server.Port(), "/").body;

    struct Case {
        std::string target, headers, plain;
        bool gzipped;
    };
    const Case cases[] = {
        {"/", "Accept-Encoding: gzip, deflate, br\r\n", page, true},
        {"/", "Accept-Encoding: br;q=1.0, gzip;q=0.5\r\n", page, true},
        {"/", "Accept-Encoding: *\r\n", page, true},
        {download, "Accept-Encoding: GZIP\r\n", proof, true},
        {"/", "", page, false},
        {"/", "Accept-Encoding: gzip;q=0, *\r\n", page, false},
        {download, "Accept-Encoding: deflate\r\n", proof, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " " + c.headers);
        HttpReply r = GetWith(server.Port(), c.target, c.headers);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(Header(r, "Vary"), "Accept-Encoding");
        EXPECT_EQ(Header(r, "Content-Encoding"), c.gzipped ? "gzip" : "");
        EXPECT_EQ(c.gzipped ? Gunzip(r.body) : r.body, c.plain);
        if (c.gzipped) {
            EXPECT_LT(r.body.size(), c.plain.size() / 2);
        }
    }

    HttpReply error =
        GetWith(server.Port(), "/boards/extreme", "Accept: text/html\r\nAccept-Encoding: gzip\r\n");
    EXPECT_EQ(Header(error, "Content-Encoding"), "gzip");
    EXPECT_NE(Gunzip(error.body).find("<h2>Not Found</h2>"), std::string::npos);
    HttpReply game = GetWith(server.Port(), "/Scores.php", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(Header(game, "Content-Encoding"), "");
    EXPECT_EQ(game.body, "missing parameter Game\n");
}

TEST(Gzip, AcceptEncodingIsReadByItsCodingsAndQualities) {
    struct Case {
        const char* value;
        bool gzip;
    };
    const Case cases[] = {
        {"gzip", true},
        {"x-gzip", true},
        {" GZip ; Q=0.001", true},
        {"*", true},
        {"deflate, *;q=0.1", true},
        {"", false},
        {"identity", false},
        {"gzip;q=0", false},
        {"gzip;q=0.000", false},
        {"gzip;q=0, *", false},
        {"*;q=0", false},
        {"gzip;q=x", false},
        {"gzipped", false},
        {"br, deflate", false},
    };
    for (const Case& c : cases) EXPECT_EQ(scores::AcceptsGzip(c.value), c.gzip) << "\"" << c.value << "\"";
    const std::string text(10000, 'a');
    auto zipped = scores::Gzip(text);
    ASSERT_TRUE(zipped);
    EXPECT_EQ(Gunzip(*zipped), text);
    EXPECT_EQ(Gunzip(*scores::Gzip("")), "");
}
