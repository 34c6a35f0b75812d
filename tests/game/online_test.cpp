// The online score exchange over real loopback sockets: against the real cratecrawl-scores, and against
// a listener of the test's own that captures the request and answers as told (garbage, an error page,
// or nothing at all). The game must keep running and only the online tables may change.
#include <GLFW/glfw3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "okra/okra.h"
#include "exchange/scorecode.h"
#include "server/protocol.h"
#include "tests/game/game_fixture.h"
#include "tests/server/serverprocess.h"
#include "tests/support/loopback.h"

namespace {

using namespace okra;
using namespace std::chrono_literals;

// Accepts one connection, reads the request head and then answers with `reply` and closes, or, with
// no reply, keeps the connection open without a word until the object goes.
class OneShotServer {
public:
    // The worker thread starts at once, so the listener exists before any test sets ScoreServer to
    // Url(); Url() reads the port that ListenOnLoopback left in `port`.
    explicit OneShotServer(std::optional<std::string> reply) {
        listener = ListenOnLoopback(port);
        EXPECT_GE(listener, 0);
        // `reply` is captured by value, so the thread keeps its own copy after the constructor
        // returns.
        worker = std::thread([this, reply] {
            int peer = accept(listener, nullptr, nullptr);
            // If accept fails, for instance once the destructor has shut the listener down with no
            // client ever connected, the worker ends without setting `received`.
            if (peer < 0) return;
            std::string head;
            char buf[1024];
            // This reads only up to the blank line that ends the head and never reads a body. On
            // end of stream or an error it keeps whatever partial head it already has.
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(peer, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            // If the head has no CRLF, find returns npos and substr keeps the whole head.
            requestLine = head.substr(0, head.find("\r\n"));
            // `received` is stored after `requestLine` is written. A test that sees it true, as at
            // 152 before 154, can therefore read the line.
            received = true;
            if (reply) {
                // MSG_NOSIGNAL turns a write to a client that already hung up into a failed send
                // instead of SIGPIPE, which would end the whole test process.
                send(peer, reply->data(), reply->size(), MSG_NOSIGNAL);
            } else {
                while (!stopping) std::this_thread::sleep_for(10ms);
            }
            // Closing the socket ends the HTTP/1.0 response, because the client reads the body
            // until the connection closes.
            close(peer);
        });
    }
    // The order matters here. `stopping` releases the silent wait, and shutdown wakes a pending
    // accept. The join comes before close, so the worker never touches a descriptor that has
    // already been closed.
    ~OneShotServer() {
        stopping = true;
        shutdown(listener, SHUT_RDWR);
        worker.join();
        close(listener);
    }
    String Url() const { return String(("http://127.0.0.1:" + std::to_string(port)).c_str()); }

    int port = 0;
    std::string requestLine;  // "GET /Scores.php?... HTTP/1.0", once `received`
    // This is atomic because the worker thread writes it while the test thread polls it.
    std::atomic<bool> received{false};

private:
    int listener = -1;
    std::atomic<bool> stopping{false};
    std::thread worker;
};

class Online : public GameTest {
protected:
    // The ScoreServer URL is saved and restored, so a test that points it at its own listener does
    // not leave that address for the next test.
    Online() : saved(ScoreServer) {}
    ~Online() override { ScoreServer = saved; }

    // Names the player as if typed on the name-entry screen.
    static void Name(const std::string& name) {
        // The name is stored as character code minus 32 in 16 slots, with 0 past its end. For "Ren
        // {Q}", 'R' (82) becomes 50 and the blank becomes 0, the same as an unused slot. This is
        // why 164 sees the name padded with blanks.
        for (int i = 0; i < 16; ++i) OKRA_Username.At(i) = i < static_cast<int>(name.size()) ? name[i] - 32 : 0;
    }
    // Runs updates in real time until the request in flight has completed (or `limit` has passed).
    void AwaitReply(std::chrono::seconds limit = 5s) {
        // The wait is measured in real time, not updates, because the exchange runs over real
        // sockets.
        auto end = std::chrono::steady_clock::now() + limit;
        while (OKRA_WebQueue != 2 && std::chrono::steady_clock::now() < end) {
            // One update per pass gives the game the chance to notice completion. The 5 ms sleep
            // gives the network side time to work.
            Updates(1);
            std::this_thread::sleep_for(5ms);
        }
        // This ASSERT only returns from the helper, so the calling test carries on after a
        // timeout.
        ASSERT_EQ(OKRA_WebQueue, 2) << "the request completed";
    }

    String saved;
};

TEST_F(Online, NothingIsSentBeforeTheNameIsEntered) {
    OneShotServer server(std::string("HTTP/1.0 200 OK\r\n\r\nOnlineScores{"));
    ScoreServer = server.Url();
    StartAndLoad();
    // No name has been entered, so this send must not queue anything. The canned reply exists only
    // to answer a request that should never come.
    game->SendScores(0);
    Updates(10);
    EXPECT_EQ(OKRA_WebQueue, 0);
    EXPECT_EQ(OKRA_CanSend, 1);
    EXPECT_FALSE(server.received);
}

TEST_F(Online, TheForcedSendAfterNameEntryPutsOurNameOnTheMenuBoard) {
    std::string db = std::filesystem::current_path() / "scores.db";
    scorestest::ServerProcess server(CC_SCORES_EXE, {"--db", "sqlite:" + db});
    ASSERT_NE(server.Port(), 0);
    ScoreServer = String(("http://127.0.0.1:" + std::to_string(server.Port())).c_str());
    StartAndLoad();
    // Difficulty g keeps its best score at slot 20*g and its awards at slot 20*g+10. Slot 40 is
    // therefore Normal (g = 2) and slot 50 holds its 7 awards.
    OKRA_Score.At(40) = 1234;  // the best "Normal" run
    OKRA_Score.At(50) = 7;

    Tap(GLFW_KEY_DOWN);
    Tap(GLFW_KEY_ENTER);  // "Name - Enter Name"
    // OptCred 3 is the name-entry state that this Enter opens. Finishing the name returns it to 0
    // and triggers the forced send.
    ASSERT_EQ(OKRA_OptCred, 3);
    Name("Tester");
    Tap(GLFW_KEY_ENTER);  // finish
    EXPECT_EQ(OKRA_OptCred, 0);
    AwaitReply();
    EXPECT_EQ(OKRA_OnlineBoard, 1);
    EXPECT_EQ(OKRA_OnName.At(40), String("Tester"));
    EXPECT_EQ(OKRA_OnScore.At(40), 1234);
    EXPECT_EQ(OKRA_CanSend, 1);

    Tap(GLFW_KEY_UP);  // back to "Start Game"
    Tap(GLFW_KEY_ENTER);
    Updates(40);
    ASSERT_EQ(OKRA_MenuPos.At(2), 1) << "Normal highlighted";
    std::vector<DrawRecord> list = DrawList();
    int boards = 0;
    std::string online;
    // Each draw of image 82 counts as a board. After the second one, every glyph drawn from the
    // font slot is collected. Adding 32 to the frame undoes the name's minus-32 coding.
    for (const DrawRecord& r : list) {
        boards += r.kind == kKindImage && r.image == 82;
        if (boards == 2 && r.kind == kKindImage && r.image == kFontSlot) online += static_cast<char>(r.frame + 32);
    }
    // The text is the heading "Online", then the name "Tester", then the score 1234, with no
    // separators between them.
    EXPECT_EQ(online.substr(0, 16), "OnlineTester1234") << online;
}

TEST_F(Online, ThePayloadDecodesOnTheServerFieldByField) {
    OneShotServer server(std::string("HTTP/1.0 200 OK\r\n\r\nOnlineScores{"));
    ScoreServer = server.Url();
    host.Start();
    Name("Ren {Q}");
    // Row g-1 goes to difficulty g. For example, g = 3 puts 98765 in slot 60 and 41 in slot 70.
    const int best[3][2] = {{12, 3}, {0, 0}, {98765, 41}};
    for (int g = 1; g <= 3; ++g) {
        OKRA_Score.At(20 * g) = best[g - 1][0];
        OKRA_Score.At(20 * g + 10) = best[g - 1][1];
    }
    game->SendScores(0);
    AwaitReply();
    ASSERT_TRUE(server.received);

    std::string line = server.requestLine;
    // rfind with position 0 only matches at the start, so this is a prefix test.
    ASSERT_EQ(line.rfind("GET /Scores.php?Game=0545&Score=", 0), 0u) << line;
    // This drops the four characters of "GET " and the trailing " HTTP/1.0", leaving the path and
    // query.
    std::string target = line.substr(4, line.rfind(" HTTP/1.0") - 4);
    EXPECT_EQ(target.find_first_of(" {}"), std::string::npos) << "blanks and braces travel as markers";
    scores::ScoreQuery query;
    std::string reason;
    ASSERT_TRUE(scores::ParseScoreQuery(target.substr(target.find('?') + 1), query, reason)) << reason;
    scores::Submission sent;
    // Decoding uses the same keyword the game encodes with. A mismatch would fail here with the
    // parser's reason.
    ASSERT_TRUE(scores::DecodeSubmission(query, scorecode::kKeyword, sent, reason)) << reason;
    EXPECT_EQ(sent.userId, MyUserID().ToCString());
    EXPECT_EQ(sent.name, "Ren {Q}      ");
    EXPECT_EQ(sent.game, 545);
    EXPECT_EQ(sent.version, 1);
    EXPECT_EQ(sent.special, 0);
    for (int g = 0; g < 3; ++g) {
        EXPECT_EQ(sent.best[g].score, best[g][0]) << "difficulty " << g + 1;
        EXPECT_EQ(sent.best[g].awards, best[g][1]) << "difficulty " << g + 1;
    }
    // The server library's own encoder must rebuild the exact target, which checks the two
    // encoders agree byte for byte.
    EXPECT_EQ(target, scores::RequestTarget(sent, scorecode::kKeyword)) << "what the server would send";
}

TEST_F(Online, MarkersCarryTheCharactersAURLCannot) {
    OneShotServer server(std::string("HTTP/1.0 200 OK\r\n\r\n"));
    host.Start();
    game->GetURL(server.Url() + String("/x?Score="), String("a b{c&d%"), 1);
    AwaitReply();
    // Each of the four characters space, '{', '&' and '%' becomes its own marker in order: U, J,
    // A, P.
    EXPECT_EQ(server.requestLine, "GET /x?Score=a*!U!*b*!J!*c*!A!*d*!P!* HTTP/1.0");
}

// A failed exchange: the online tables keep what they held, sending is allowed again, the menu runs on.
struct BadReply {
    const char* name;
    const char* reply;  // null: nobody listens
    // This is the OnlineBoard value the case expects after its exchange. The tables themselves
    // must stay as they were in every case.
    int boardAfter;
};

TEST_F(Online, ABrokenExchangeChangesNothingButTheNextSend) {
    const BadReply cases[] = {
        {"server down", nullptr, 1},
        {"garbage", "HTTP/1.0 200 OK\r\n\r\nhello{world{", 1},
        {"not HTTP at all", "\x01\x02\xff\r\n\r\nOnlineScores{1{Eve{5", 1},
        {"an error page", "HTTP/1.0 500 Internal Server Error\r\n\r\nInternal error\n", 1},
        {"a longer first word hides the board", "HTTP/1.0 200 OK\r\n\r\nOnlineScoresX{1{Eve{5{", 0},
    };
    StartAndLoad();
    Name("Steady");
    for (const BadReply& c : cases) {
        SCOPED_TRACE(c.name);
        // The optional holds a server only for cases with a reply. It is destroyed at the end of
        // each iteration, before the next case binds.
        std::optional<OneShotServer> server;
        if (c.reply) {
            server.emplace(std::string(c.reply));
            ScoreServer = server->Url();
        } else {
            int port = 0;
            int s = ListenOnLoopback(port);
            // Binding and then closing yields a port on loopback with no listener, so connecting
            // to it is refused.
            close(s);  // a port where nothing listens any more
            ScoreServer = String(("http://127.0.0.1:" + std::to_string(port)).c_str());
        }
        OKRA_OnlineBoard = 1;
        OKRA_OnScore.At(20) = 55;
        OKRA_OnName.At(20) = String("Kept");
        // The queue is reset because AwaitReply waits for 2. Left at 2 from the previous case, the
        // wait would return before this send finished.
        OKRA_WebQueue = 0;
        game->SendScores(0);
        // Sending stays blocked while a request is in flight and is allowed again only after the
        // exchange ends, whatever its outcome.
        EXPECT_EQ(OKRA_CanSend, 0);
        AwaitReply();
        EXPECT_EQ(OKRA_CanSend, 1);
        EXPECT_EQ(OKRA_OnlineBoard, c.boardAfter);
        EXPECT_EQ(OKRA_OnScore.At(20), 55);
        EXPECT_EQ(OKRA_OnName.At(20), String("Kept"));
        EXPECT_EQ(OKRA_GameMode, kModeMenu);
    }
    int barWide = OKRA_MenuPos.At(10);
    Updates(1);
    // The menu bar widens by 4 per update up to 140. A width of 100 must become 104, while 140
    // stays 140.
    EXPECT_EQ(OKRA_MenuPos.At(10), barWide < 140 ? barWide + 4 : 140) << "the menu still runs";
}

TEST_F(Online, AServerThatNeverAnswersIsGivenUpAfter15Seconds) {
    host.Start();
    Name("Patient");
    auto start = std::chrono::steady_clock::now();
    {
        // The inner scope makes the silent server's destructor drop the held connection before the
        // elapsed time is read.
        OneShotServer silent(std::nullopt);
        ScoreServer = silent.Url();
        game->SendScores(0);
        // The 25 s limit lies well above the 15 s give-up, so the game's own timeout ends this
        // wait, not AwaitReply.
        AwaitReply(25s);
        EXPECT_TRUE(silent.received);
    }
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 14.5);
    EXPECT_LT(waited, 20);
    // After the timeout nothing counts as received, yet sending is allowed again.
    EXPECT_EQ(OKRA_WebReceived, String());
    EXPECT_EQ(OKRA_CanSend, 1);

    OneShotServer next(std::string("HTTP/1.0 200 OK\r\n\r\nOnlineScores{1{Pat{77{"));
    ScoreServer = next.Url();
    // The queue is reset to 0 here, as at 215.
    OKRA_WebQueue = 0;
    game->SendScores(0);
    AwaitReply();
    EXPECT_EQ(OKRA_OnScore.At(20), 77) << "the next send goes through";
}

TEST_F(Online, OnlyTheNewestRequestIsTracked) {
    host.Start();
    Name("Twice");
    // The first request is held open until the test ends, when `first` is destroyed.
    OneShotServer first(std::nullopt);
    ScoreServer = first.Url();
    game->SendScores(0);
    OneShotServer second(std::string("HTTP/1.0 200 OK\r\n\r\nOnlineScores{1{Two{2{"));
    ScoreServer = second.Url();
    // The first send cleared CanSend, so it is set back by hand here.
    OKRA_CanSend = 1;  // as the forced send after name entry does
    game->SendScores(0);
    AwaitReply();
    // The reply that arrives is the second server's, and it alone fills the tables.
    EXPECT_EQ(OKRA_WebReceived, String("OnlineScores{1{Two{2{"));
    EXPECT_EQ(OKRA_OnName.At(20), String("Two"));
}

// The reply's reading, by ManageOnline alone.
TEST_F(Online, RepliesFillTheOnlineTables) {
    scores::Boards boards;
    boards[0] = {{"", "Ann", 900, 1, 0}, {"", "Bo", 800, 1, 0}};
    boards[2] = {{"", "A name far longer than thirteen", 5, 1, 0}};
    // The reply is built with the server library's formatter, so this test reads the same text a
    // real server sends.
    std::string full = scores::FormatReply(boards);
    host.Start();
    game->ManageOnline(String(full.c_str()));
    EXPECT_EQ(OKRA_OnlineBoard, 1);
    EXPECT_EQ(OKRA_OnName.At(20), String("Ann"));
    EXPECT_EQ(OKRA_OnScore.At(20), 900);
    EXPECT_EQ(OKRA_OnName.At(21), String("Bo"));
    EXPECT_EQ(OKRA_OnScore.At(21), 800);
    EXPECT_EQ(OKRA_OnName.At(22), String());
    EXPECT_EQ(OKRA_OnScore.At(22), 0);
    // "A name far longer than thirteen" is cut to its first 13 characters, "A name far lo".
    EXPECT_EQ(OKRA_OnName.At(60), String("A name far lo")) << "13 characters kept";
    EXPECT_EQ(OKRA_OnScore.At(60), 5);

    // A later reply replaces the tables as a whole. Slot 21 (Bo) and slot 60 are emptied even
    // though this reply never names them.
    game->ManageOnline(String("OnlineScores{1{Cy{{"));
    EXPECT_EQ(OKRA_OnName.At(20), String("Cy"));
    EXPECT_EQ(OKRA_OnScore.At(20), 0) << "an empty score field";
    EXPECT_EQ(OKRA_OnName.At(21), String()) << "missing fields count as empty";
    EXPECT_EQ(OKRA_OnScore.At(60), 0);

    // The first word alone keeps the board shown while leaving every table slot empty.
    game->ManageOnline(String("OnlineScores"));
    EXPECT_EQ(OKRA_OnlineBoard, 1);
    EXPECT_EQ(OKRA_OnName.At(20), String());
}

}  // namespace
