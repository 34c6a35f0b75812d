// URLs as a table, and HTTP requests against a scripted server on loopback: replies in one chunk and
// split mid-line, POST bodies byte for byte, refused connections, broken status lines and replies
// beyond the limits.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <chrono>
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

// Accepts one connection, reads the request (its head and any announced body), then sends `chunks`
// with a pause between them and closes.
class Server {
public:
    explicit Server(std::vector<std::string> chunks) {
        listener = ListenOnLoopback(port);
        thread = std::thread([this, chunks] {
            int c = accept(listener, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos || !BodyComplete()) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            for (const std::string& chunk : chunks) {
                send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(30ms);
            }
            close(c);
        });
    }
    ~Server() {
        shutdown(listener, SHUT_RDWR);
        close(listener);
        thread.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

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

// Runs one request to completion, polling as the game does once per update.
Result Fetch(const std::string& method, const std::string& url, const char* body = nullptr) {
    static Global<Ref<Done>> done;
    static Global<Ref<HttpRequest>> request;
    done = new Done;
    request = new HttpRequest(String(method.c_str()), String(url.c_str()), done);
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
    EXPECT_EQ(server.request,
              "POST /p HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\na=1");
}

TEST(HttpRequest, FailuresCompleteOnceWithStatusMinusOne) {
    int closed;
    {
        Server gone({});
        closed = gone.port;
    }
    std::string huge(HttpRequest::kMaxBody + 10, 'x');
    struct Case {
        std::vector<std::string> reply;
        const char* what;
    };
    const Case cases[] = {
        {{"SPDY 200 OK\r\n\r\nhello"}, "a status line that is not HTTP"},
        {{"HTTP/1.0 200 OK\r\nServer: x\r\n"}, "closed before the head ended"},
        {{"HTTP/1.0 200 OK\r\n\r\n", huge}, "a body beyond a mebibyte"},
        {{"HTTP/1.0 200 OK\r\nX: " + std::string(20000, 'y') + "\r\n\r\n"}, "a head line beyond the buffer"},
    };
    for (const Case& c : cases) {
        Server server(c.reply);
        Result r = Fetch("GET", server.Url("/"));
        EXPECT_EQ(r.calls, 1) << c.what;
        EXPECT_EQ(r.status, -1) << c.what;
        EXPECT_EQ(r.text, "") << c.what;
    }
    Result refused = Fetch("GET", "http://127.0.0.1:" + std::to_string(closed) + "/");
    EXPECT_EQ(refused.calls, 1);
    EXPECT_EQ(refused.status, -1);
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
    const char* args[] = {"python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", dir.c_str(), "0",
                          nullptr};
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
