// The HTTP front over real loopback sockets: what the game's client gets, and a clear refusal for every
// kind of hostile or broken request, none of which records anything.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/server/harness.h"

using namespace scorestest;
using scores::BestRun;

namespace {

class Http : public ::testing::Test {
protected:
    std::unique_ptr<ScratchDb> db = MakeScratchDb("sqlite");
};

}  // namespace

TEST_F(Http, GameClientRoundTrip) {
    TestServer server(*db);
    auto s = MakeSubmission(1, "Ann");
    s.best = {BestRun{300, 3}, BestRun{2000, 9}, BestRun{0, 0}};
    HttpReply r = Get(server.Port(), Target(s));
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_NE(r.raw.find("Content-Type: text/plain"), std::string::npos);
    auto t = ReadReply(r.body);
    ASSERT_TRUE(t.ok) << r.body;
    EXPECT_EQ(t.name[0][0], "Ann");
    EXPECT_EQ(t.score[0][0], 300);
    EXPECT_EQ(t.score[1][0], 2000);
    EXPECT_EQ(t.score[2][0], 0);
    // HTTP/1.0 without keep-alive: the reply ends when the server closes, which SendRaw waited for.

    // A request with special other than 0 records nothing and answers the same tables.
    auto other = MakeSubmission(2, "Eve");
    other.special = 3;
    other.best = {};
    r = Get(server.Port(), Target(other));
    ASSERT_EQ(r.status, 200);
    t = ReadReply(r.body);
    EXPECT_EQ(t.name[0][0], "Ann");
    EXPECT_EQ(t.name[0][1], "");
}

TEST_F(Http, KeepAliveServesSeveralRequestsOnOneConnection) {
    TestServer server(*db);
    auto s = MakeSubmission(1, "Ann");
    s.best[0] = BestRun{10, 1};
    std::string one = "GET " + Target(s) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    HttpReply r = SendRaw(
        server.Port(), one + one + "GET " + Target(s) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::size_t count = 0;
    for (std::size_t p = 0; (p = r.raw.find("HTTP/1.1 200 OK", p)) != std::string::npos; ++p) ++count;
    EXPECT_EQ(count, 3u) << r.raw;
}

TEST_F(Http, HostileRequestsAreRefusedAndRecordNothing) {
    TestServer server(*db);
    auto valid = MakeSubmission(1, "Mallory");
    valid.best[0] = BestRun{5000, 1};
    std::string validTarget = Target(valid);
    std::string validQuery = validTarget.substr(validTarget.find('?') + 1);
    auto wrongGame = valid;  // a payload scrambled for another game
    wrongGame.game = 546;
    std::string wrongGameScore = Target(wrongGame).substr(Target(wrongGame).find("Score="));

    struct Case {
        std::string request;
        int status;
        std::string reason;  // the body's one line
    };
    auto get = [](const std::string& target) { return "GET " + target + " HTTP/1.0\r\nHost: x\r\n\r\n"; };
    const Case cases[] = {
        {get("/Scores.php"), 400, "missing parameter Game"},
        {get("/Scores.php?Game=0545"), 400, "missing parameter Score"},
        {get("/Scores.php?" + validQuery + "&Extra=1"), 400, "unexpected parameter"},
        {get("/Scores.php?Game=0545&" + validQuery), 400, "repeated parameter Game"},
        {get("/Scores.php?Game=0545&Score=abc$def"), 400, "broken escape in Score"},
        {get("/Scores.php?Game=0545&Score=" + std::string(200, 'x')), 400,
         "Score does not decode to a valid record"},
        {get("/Scores.php?Game=0545&" + wrongGameScore), 400, "Score does not decode to a valid record"},
        {get("/Scores.php?Game=545&Score=x"), 400, "Game must be 4 digits"},
        {get("/Scores.php?Game=0545&Score=" + std::string(2000, 'x')), 400, "Score too long"},
        {get("/Scores.php?Game=0545&Score=" + std::string(9000, 'x')), 400, "request head too large"},
        {"GET /Scores.php HTTP/1.0\r\nX-Fill: " + std::string(9000, 'y') + "\r\n\r\n", 400,
         "request head too large"},
        {"GET " + validTarget + " HTTP/1.0\r\nContent-Length: 5\r\n\r\nhello", 400,
         "request body not allowed"},
        {"POST " + validTarget + " HTTP/1.0\r\n\r\n", 405, "only GET is served"},
        {get("/index.php?" + validQuery), 404, "no such path"},
        {"HELLO\r\n\r\n", 400, "malformed request"},
        {"GET /Scores.php?Game=0545 HTTP/9.9\r\n\r\n", 400, "unsupported HTTP version"},
        {"GET /Scores.php?Game=0545 HTTP/2.0\r\n\r\n", 400, "unsupported HTTP version"},
        {"GET /Scores.php?Game=0545\x01 HTTP/1.0\r\n\r\n", 400, "malformed request"},
        {std::string("GET /\0x HTTP/1.0\r\n\r\n", 20), 400, "malformed request"},
    };
    for (const auto& c : cases) {
        HttpReply r = SendRaw(server.Port(), c.request);
        EXPECT_EQ(r.status, c.status) << c.request.substr(0, 120) << "\n" << r.raw;
        EXPECT_EQ(r.body, c.reason + "\n") << c.request.substr(0, 120);
    }
    auto t = Tables(server.Port());
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.score[0][0], 0);
    EXPECT_EQ(t.name[0][0], "");
}

TEST_F(Http, SilentConnectionsCloseSoonerThanSlowOnes) {
    auto options = TestServer::NoLimit();
    options.firstByteTimeout = std::chrono::milliseconds(200);
    options.timeout = std::chrono::milliseconds(1500);
    TestServer server(*db, options);
    auto start = std::chrono::steady_clock::now();
    int idle = Connect(server.Port());
    int half = Connect(server.Port());
    send(half, "GET /Scores.php?Game=05", 23, MSG_NOSIGNAL);
    long idleMs = MsUntilClosed(idle, 5000, start), halfMs = MsUntilClosed(half, 5000, start);
    EXPECT_GE(idleMs, 150);
    EXPECT_LT(idleMs, 1000);  // nothing sent: the short wait for the first byte
    EXPECT_GE(halfMs, 1400);  // a request begun: the whole timeout
    EXPECT_LT(halfMs, 5000);
    close(idle);
    close(half);
    EXPECT_EQ(Get(server.Port(), "/x").status, 404);  // still serving
}

TEST_F(Http, ConnectionsBeyondTheCapAreDropped) {
    auto options = TestServer::NoLimit();
    options.maxConnections = 3;
    TestServer server(*db, options);
    int held[3];
    for (int& fd : held) fd = Connect(server.Port());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    HttpReply r = Get(server.Port(), "/x");
    EXPECT_EQ(r.status, 0) << r.raw;  // closed without an answer
    for (int fd : held) close(fd);
    bool served = false;
    for (int i = 0; i < 50 && !served; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        served = Get(server.Port(), "/x").status == 404;
    }
    EXPECT_TRUE(served);
}

TEST_F(Http, TokenBucketPerClient) {
    auto options = TestServer::NoLimit();
    options.rate = 0.1;  // one token in ten seconds: none comes back during the test
    options.burst = 3;
    options.trustedProxies = {"127.0.0.1"};
    TestServer server(*db, options);
    auto from = [&](const std::string& client) {
        return SendRaw(server.Port(), "GET /x HTTP/1.0\r\nX-Forwarded-For: 10.9.9.9, " + client + "\r\n\r\n");
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(from("203.0.113.5").status, 404);
    HttpReply limited = from("203.0.113.5");
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body, "too many requests, slow down\n");
    // Another client behind the same proxy has a bucket of its own.
    EXPECT_EQ(from("203.0.113.6").status, 404);
}

TEST_F(Http, ForwardedForFromUntrustedPeersIsIgnored) {
    auto options = TestServer::NoLimit();
    options.rate = 0.1;  // one token in ten seconds: none comes back during the test
    options.burst = 2;
    TestServer server(*db, options);
    auto from = [&](const std::string& client) {
        return SendRaw(server.Port(), "GET /x HTTP/1.0\r\nX-Forwarded-For: " + client + "\r\n\r\n").status;
    };
    EXPECT_EQ(from("198.51.100.1"), 404);
    EXPECT_EQ(from("198.51.100.2"), 404);
    EXPECT_EQ(from("198.51.100.3"), 429);  // all three are the one peer 127.0.0.1
}

// Behind a trusted proxy the client is the last entry of the X-Forwarded-For list, taken across every
// line of the header: what the client wrote itself comes before what the proxy appended.
TEST_F(Http, ForwardedForIsReadAcrossEveryLine) {
    auto options = TestServer::NoLimit();
    options.rate = 0.1;  // one token in ten seconds: none comes back during the test
    options.burst = 3;
    options.trustedProxies = {"127.0.0.1"};
    TestServer server(*db, options);
    struct Case {
        std::string name;
        std::function<std::string(int request, const std::string& client)> head;
    };
    const Case cases[] = {
        {"forged line first",
         [](int i, const std::string& c) {
             return "X-Forwarded-For: 10.0.0." + std::to_string(i) + "\r\nX-Forwarded-For: " + c + "\r\n";
         }},
        {"long forged list on one line",
         [](int i, const std::string& c) {
             return "X-Forwarded-For: " + std::string(300, '9') + std::to_string(i) + ", " + c + "\r\n";
         }},
        {"three lines",
         [](int i, const std::string& c) {
             std::string n = std::to_string(i);
             return "X-Forwarded-For: 10.1.1." + n + ", 10.2.2." + n + "\r\nX-Forwarded-For: 10.3.3." + n +
                    "\r\nX-Forwarded-For: 198.51.100.4,  " + c + " \r\n";
         }},
    };
    int clients = 0;
    for (const auto& c : cases) {
        std::string a = "203.0.113." + std::to_string(++clients),
                    b = "203.0.113." + std::to_string(++clients);
        // Three from a, one from b (a bucket of its own), then a fourth from a.
        const std::string order[] = {a, a, a, b, a};
        const int expected[] = {404, 404, 404, 404, 429};
        for (int i = 0; i < 5; ++i) {
            HttpReply r = SendRaw(server.Port(), "GET /x HTTP/1.0\r\n" + c.head(i, order[i]) + "\r\n");
            EXPECT_EQ(r.status, expected[i]) << c.name << ", request " << i;
        }
    }
}

// Any Transfer-Encoding in a request is refused and the connection closed, so nothing after it can be
// taken for a second request.
TEST_F(Http, TransferEncodingIsRefusedAndEndsTheConnection) {
    TestServer server(*db);
    auto s = MakeSubmission(1, "Smuggler");
    s.best[0] = BestRun{777, 1};
    const std::string smuggled = "GET " + Target(s) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    for (std::string coding : {"chunked", "gzip", "identity", "gzip, chunked", "x"}) {
        HttpReply r =
            SendRaw(server.Port(), "GET /Scores.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: " + coding +
                                       "\r\n\r\n0\r\n\r\n" + smuggled);
        EXPECT_EQ(r.status, 400) << coding << "\n" << r.raw;
        EXPECT_EQ(r.body, "Transfer-Encoding not allowed\n") << coding;
        EXPECT_NE(r.raw.find("Connection: close"), std::string::npos) << coding;
    }
    EXPECT_EQ(Tables(server.Port()).score[0][0], 0);  // nothing was recorded
}
