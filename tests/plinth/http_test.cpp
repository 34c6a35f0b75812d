// URLs as a table, and HTTP requests against a scripted server on loopback: replies in one chunk and
// split mid-line, POST bodies byte for byte, refused connections, broken status lines, resets, replies
// beyond the limits, long request heads, and silent servers given up on after a timeout.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "plinth/httprequest.h"
#include "tests/support/loopback.h"

extern char** environ;

namespace {

using namespace plinth;
using namespace std::chrono_literals;

TEST(Url, SplitsIntoItsParts) {
    struct Case {
        const char* url;
        const char *scheme, *user, *password, *domain;
        int port;
        const char *path, *query, *fragment, *full;
    };
    const Case cases[] = {
        {"ftp://user:pw@host:8080/a/b?x=1#frag", "ftp", "user", "pw", "host", 8080, "/a/b", "x=1", "frag",
         "/a/b?x=1#frag"},
        {"host/x", "http", "", "", "host", 80, "/x", "", "", "/x"},
        {"host/p#a?b", "http", "", "", "host", 80, "/p", "", "a?b", "/p#a?b"},
        {"host/a:b", "http", "", "", "host", 80, "/a:b", "", "", "/a:b"},
        {"http://me@h", "http", "me", "", "h", 80, "/", "", "", "/"},
        {"h:81", "http", "", "", "h", 81, "/", "", "", "/"},
        {"h?q=a/b:c", "http", "", "", "h", 80, "/", "q=a/b:c", "", "/?q=a/b:c"},
        {"", "http", "", "", "", 80, "/", "", "", "/"},
    };
    for (const Case& c : cases) {
        Url* u = new Url(String(c.url), String("http"), 80);
        EXPECT_EQ(u->_scheme.ToUtf8(), c.scheme) << c.url;
        EXPECT_EQ(u->_username.ToUtf8(), c.user) << c.url;
        EXPECT_EQ(u->_password.ToUtf8(), c.password) << c.url;
        EXPECT_EQ(u->Domain().ToUtf8(), c.domain) << c.url;
        EXPECT_EQ(u->Port(), c.port) << c.url;
        EXPECT_EQ(u->_path.ToUtf8(), c.path) << c.url;
        EXPECT_EQ(u->_query.ToUtf8(), c.query) << c.url;
        EXPECT_EQ(u->_fragment.ToUtf8(), c.fragment) << c.url;
        EXPECT_EQ(u->FullPath().ToUtf8(), c.full) << c.url;
    }
}

// Accepts one connection and runs `serve` on it, then closes it. A connection the client leaves silent,
// or stops reading, for five seconds reads as closed, so that a client fault shows as a failure and not
// a hang.
class Server {
public:
    using Serve = std::function<void(Server&, int connection)>;

    // Reads the request, then sends `chunks` with a pause between them.
    explicit Server(std::vector<std::string> chunks)
        : Server([chunks](Server& s, int c) {
              s.ReadRequest(c);
              for (const std::string& chunk : chunks) {
                  send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                  std::this_thread::sleep_for(30ms);
              }
          }) {}
    explicit Server(Serve serve) {
        listener = ListenOnLoopback(port);
        thread = std::thread([this, serve] {
            int c = accept(listener, nullptr, nullptr);
            if (c < 0) return;
            timeval patience{5, 0};
            setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
            setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
            serve(*this, c);
            close(c);
        });
    }
    ~Server() {
        shutdown(listener, SHUT_RDWR);
        close(listener);
        thread.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    // The request's head and any body its Content-Length announces.
    void ReadRequest(int c) {
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos || !BodyComplete()) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
    }
    // Whether the client closed the connection (rather than leaving it silent) within five seconds.
    static bool ClosedByClient(int c) {
        char byte;
        return recv(c, &byte, 1, 0) == 0;
    }

    int port = 0;
    std::string request;

private:
    bool BodyComplete() const {
        size_t at = request.find("Content-Length: ");
        if (at == std::string::npos) return true;
        size_t head = request.find("\r\n\r\n") + 4;
        return request.size() >= head + std::stoul(request.substr(at + 16));
    }
    int listener = -1;
    std::thread thread;
};

class Done : public Object, public IOnHttpRequestComplete {
public:
    void OnHttpRequestComplete(HttpRequest*) override { ++calls; }
    int calls = 0;
};

struct Result {
    int status;
    std::string text;
    int calls;
};

Global<Ref<HttpRequest>> request;  // the last one Fetch made
Global<Ref<Done>> done;

// Runs one request to completion, polling as the game does once per update.
Result Fetch(const std::string& method, const std::string& url, const char* body = nullptr, int timeout = 0) {
    done = new Done;
    request = new HttpRequest(String(method.c_str()), String(url.c_str()), done);
    request->SetTimeout(timeout);
    if (body) {
        request->Send(String(body), String("text/plain"), String("utf8"));
    } else {
        request->Send();
    }
    for (int i = 0; i < 1000 && done->calls == 0; ++i) {
        UpdateAsyncEvents();
        std::this_thread::sleep_for(5ms);
    }
    for (int i = 0; i < 10; ++i) UpdateAsyncEvents();  // nothing more may come
    return {request->Status(), request->ResponseText().ToUtf8(), done->calls};
}

TEST(HttpRequest, AReplyInOneChunk) {
    Server server({"HTTP/1.0 200 OK\r\n\r\nhello"});
    Result r = Fetch("GET", server.Url("/Scores.php?Game=0545"));
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.text, "hello");
    EXPECT_EQ(server.request, "GET /Scores.php?Game=0545 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST(HttpRequest, AHeadSplitInsideALine) {
    Server server({"HTTP/1.1 404 Not Found\r\nContent-Ty", "pe: text/plain\r\n", "\r\nno such ", "page"});
    Result r = Fetch("GET", server.Url("/x"));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.text, "no such page");
}

TEST(HttpRequest, APostSendsItsHeadAndBody) {
    Server server({"HTTP/1.0 201 Created\r\n\r\n"});
    Result r = Fetch("POST", server.Url("/p"), "a=1");
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(
        server.request,
        "POST /p HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\na=1");
}

TEST(HttpRequest, FailuresCompleteOnceWithStatusMinusOne) {
    int closed;
    {
        Server gone(std::vector<std::string>{});
        closed = gone.port;
    }
    std::string huge(HttpRequest::kMaxBody + 10, 'x');
    struct Case {
        Server::Serve serve;
        const char* what;
    };
    auto reply = [](std::vector<std::string> chunks) {
        return [chunks](Server& s, int c) {
            s.ReadRequest(c);
            for (const std::string& chunk : chunks) send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        };
    };
    const Case cases[] = {
        {reply({"SPDY 200 OK\r\n\r\nhello"}), "a status line that is not HTTP"},
        {reply({"HTTP/1.0 200 OK\r\nServer: x\r\n"}), "closed before the head ended"},
        {reply({"HTTP/1.0 200 OK\r\n\r\n", huge}), "a body beyond a mebibyte"},
        {reply({"HTTP/1.0 200 OK\r\nX: " + std::string(20000, 'y') + "\r\n\r\n"}),
         "a head line beyond the buffer"},
        {[](Server& s, int c) {
             s.ReadRequest(c);
             std::string line = "HTTP/1.0 200 OK\r\n";
             for (int sent = 0; sent < 64 << 20 && send(c, line.data(), line.size(), MSG_NOSIGNAL) > 0;) {
                 sent += static_cast<int>(line.size());
                 line = "X-Pad: yyyyyyyy\r\n";
             }
         },
         "header lines without end"},
        {[](Server& s, int c) {
             s.ReadRequest(c);
             std::string part = "HTTP/1.0 200 OK\r\n\r\npartial";
             send(c, part.data(), part.size(), MSG_NOSIGNAL);
             std::this_thread::sleep_for(50ms);
             linger reset{1, 0};  // closing now sends a reset
             setsockopt(c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
         },
         "a reset in the middle of the body"},
        {[](Server&, int) {}, "closed before the request was read"},
    };
    for (const Case& c : cases) {
        Server server(c.serve);
        Result r = Fetch("GET", server.Url("/"));
        EXPECT_EQ(r.calls, 1) << c.what;
        EXPECT_EQ(r.status, -1) << c.what;
        EXPECT_EQ(r.text, "") << c.what;
    }
    Result refused = Fetch("GET", "http://127.0.0.1:" + std::to_string(closed) + "/");
    EXPECT_EQ(refused.calls, 1);
    EXPECT_EQ(refused.status, -1);
    // A host that is not found is not this machine, whatever listens here on that port.
    Server local({"HTTP/1.0 200 OK\r\n\r\nlocal page"});
    Result unknown = Fetch("GET", "http://nosuch.invalid:" + std::to_string(local.port) + "/");
    EXPECT_EQ(unknown.calls, 1);
    EXPECT_EQ(unknown.status, -1);
    EXPECT_EQ(unknown.text, "");
}

TEST(HttpRequest, AHeadLongerThanItsBufferIsSentWhole) {
    Server server({"HTTP/1.0 200 OK\r\n\r\nlong"});
    std::string path = "/Scores.php?Score=" + std::string(3 * HttpRequest::kHeadBytes, 'a');
    Result r = Fetch("GET", server.Url(path));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.text, "long");
    std::string head = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    EXPECT_TRUE(server.request == head)
        << "the server read " << server.request.size() << " of " << head.size();
}

// A server that takes the request and never answers: the request gives up once, at its time, and lets go
// of the connection; and the same object serves the next request.
TEST(HttpRequest, ATimeoutGivesUpOnASilentServer) {
    int sources = AsyncEventSourceCount();
    std::atomic<bool> closedByClient{false};
    auto start = std::chrono::steady_clock::now();
    {
        Server silent([&](Server& s, int c) {
            s.ReadRequest(c);
            closedByClient = Server::ClosedByClient(c);
        });
        Result r = Fetch("GET", silent.Url("/"), nullptr, 300);
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.text, "");
    }
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 3s);
    EXPECT_TRUE(closedByClient);
    for (int i = 0; i < 100 && AsyncEventSourceCount() > sources; ++i) {
        UpdateAsyncEvents();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(AsyncEventSourceCount(), sources) << "neither the socket nor the request stays registered";

    Server next({"HTTP/1.0 200 OK\r\n\r\nin time"});
    done = new Done;
    request->Open(String("GET"), String(next.Url("/").c_str()), done);
    request->Send();
    for (int i = 0; i < 1000 && done->calls == 0; ++i) {
        UpdateAsyncEvents();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(done->calls, 1);
    EXPECT_EQ(request->Status(), 200);
    EXPECT_EQ(request->ResponseText().ToUtf8(), "in time");
}

TEST(HttpRequest, AReplyInTimeCompletesOnceAndTheTimeoutEnds) {
    int sources = AsyncEventSourceCount();
    Server server({"HTTP/1.0 200 OK\r\n\r\n", "quick"});
    Result r = Fetch("GET", server.Url("/"), nullptr, 400);
    auto deadline = std::chrono::steady_clock::now() + 500ms;
    while (std::chrono::steady_clock::now() < deadline) {  // past the timeout: nothing more may come
        UpdateAsyncEvents();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.text, "quick");
    EXPECT_EQ(done->calls, 1);
    EXPECT_EQ(AsyncEventSourceCount(), sources);
}

TEST(HttpRequest, FinishedRequestsLeaveTheEventRegistry) {
    int before = AsyncEventSourceCount();
    for (int i = 0; i < 3; ++i) {
        Server server({"HTTP/1.0 200 OK\r\n\r\nok"});
        EXPECT_EQ(Fetch("GET", server.Url("/")).text, "ok");
    }
    for (int i = 0; i < 100 && AsyncEventSourceCount() > before; ++i) {
        UpdateAsyncEvents();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(AsyncEventSourceCount(), before);
}

TEST(HttpRequest, EachChunkOfTheBodyIsDecodedByItself) {
    Server server({"HTTP/1.0 200 OK\r\n\r\ncaf\xC3", "\xA9!"});  // the \u00e9 split between two reads
    Result r = Fetch("GET", server.Url("/"));
    EXPECT_EQ(r.status, 200);
    String expected = String("caf") + String(u"\uFFC3\uFFA9") + String("!");
    EXPECT_EQ(r.text, expected.ToUtf8());
}

// A server nobody here wrote: Python's own, serving a file from a scratch folder.
TEST(HttpRequest, FetchesAFileFromPythonsServer) {
    std::string dir = testing::TempDir() + "www-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/scores.txt") << "OnlineScores{caf\xC3\xA9";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_adddup2(&files, out[1], 2);
    const char* args[] = {"python3",   "-u",          "-m",        "http.server", "--bind",
                          "127.0.0.1", "--directory", dir.c_str(), "0",           nullptr};
    pid_t python = 0;
    ASSERT_EQ(posix_spawnp(&python, "python3", &files, nullptr, const_cast<char**>(args), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    close(out[1]);
    std::string banner;  // "Serving HTTP on 127.0.0.1 port N ..."
    char c;
    while (banner.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) banner += c;
    size_t at = banner.find(" port ");
    Result r{}, missing{};
    if (at != std::string::npos) {
        int port = std::stoi(banner.substr(at + 6));
        r = Fetch("GET", "http://127.0.0.1:" + std::to_string(port) + "/scores.txt");
        missing = Fetch("GET", "http://127.0.0.1:" + std::to_string(port) + "/nothing.txt");
    }
    kill(python, SIGTERM);
    waitpid(python, nullptr, 0);
    close(out[0]);
    ASSERT_NE(at, std::string::npos) << banner;
    std::filesystem::remove_all(dir);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.text, "OnlineScores{caf\xC3\xA9");
    EXPECT_EQ(missing.status, 404);
}

TEST(HttpRequest, ABodyCutShortKeepsWhatArrived) {
    Server server({"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npartial"});
    Result r = Fetch("GET", server.Url("/"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.text, "partial");
}

}  // namespace

// A URL that would inject head lines, or that names a scheme this client does not speak, is refused
// before anything is sent: the request completes once, from the event poll, with status -1 and a reason.
TEST(HttpRequest, URLsItCannotSendAsTheyAreAreRefused) {
    struct Case {
        std::string url;  // after the server's "http://127.0.0.1:PORT" unless it has a scheme of its own
        std::string error;
    };
    const std::string bad = "the URL holds a space, a control character or a character beyond ASCII";
    const Case cases[] = {
        {"/x HTTP/1.0\r\nX-Injected: yes\r\n", bad},
        {"/a b", bad},
        {"/a\tb", bad},
        {"/\x7f", bad},
        {"/caf\xc3\xa9", bad},  // one character beyond ASCII
        {"https://", "the URL's scheme is https: only http is spoken"},
        {"ftp://", "the URL's scheme is ftp: only http is spoken"},
    };
    for (const Case& c : cases) {
        Server server(std::vector<std::string>{"HTTP/1.0 200 OK\r\n\r\nsent"});
        std::string url = c.url.find("://") == std::string::npos
                              ? server.Url(c.url)
                              : c.url + "127.0.0.1:" + std::to_string(server.port) + "/";
        done = new Done;
        request = new HttpRequest(String("GET"), String(url.c_str()), done);
        request->Send();
        EXPECT_EQ(done->calls, 0) << c.url;  // never from inside Send
        for (int i = 0; i < 20; ++i) UpdateAsyncEvents();
        EXPECT_EQ(done->calls, 1) << c.url;
        EXPECT_EQ(request->Status(), -1) << c.url;
        EXPECT_EQ(request->ResponseText().ToUtf8(), "") << c.url;
        EXPECT_EQ(request->Error().ToUtf8(), c.error) << c.url;
        EXPECT_EQ(server.request, "") << c.url;
    }
    // The scheme is read without regard to case, and a URL without one is plain http.
    for (const char* scheme : {"HTTP://", ""}) {
        Server server(std::vector<std::string>{"HTTP/1.0 200 OK\r\n\r\nsent"});
        Result r = Fetch("GET", std::string(scheme) + "127.0.0.1:" + std::to_string(server.port) + "/");
        EXPECT_EQ(r.text, "sent") << scheme;
        EXPECT_EQ(request->Error().ToUtf8(), "") << scheme;
    }
}
