// HTTP GETs completed per second over loopback against a small local server, with 1, 8 and 64 requests
// in flight (and 8 with the game's 15 s timeout watched), and the main thread's cost of one
// UpdateAsyncEvents with 64 idle sockets registered.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/figures.h"
#include "plinth/httprequest.h"
#include "tests/support/loopback.h"

namespace {

using namespace plinth;

// Answers every connection with a short reply and closes it.
class ReplyServer {
public:
    // Listens on loopback with a backlog of 256; the thread then serves connections one at a time,
    // so every request in flight queues behind this single accept loop.
    ReplyServer() {
        listener = ListenOnLoopback(port, 256);
        thread = std::thread([this] {
            const char reply[] = "HTTP/1.0 200 OK\r\n\r\nOnlineScores{";
            for (;;) {
                int c = accept(listener, nullptr, nullptr);
                // Once the destructor shuts down and closes the listener, accept fails and the
                // thread returns, which lets join finish.
                if (c < 0) return;
                char buf[2048];
                // The request is read once and never parsed; any GET gets the same reply.
                recv(c, buf, sizeof buf, 0);
                // MSG_NOSIGNAL turns a send to a client that already closed into an error instead
                // of a SIGPIPE that would end the bench; the minus one leaves out the array's
                // terminating NUL.
                send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
                close(c);
            }
        });
    }
    ~ReplyServer() {
        // Shutting the socket down before closing it wakes the thread blocked in accept, so the
        // join below does not wait forever.
        shutdown(listener, SHUT_RDWR);
        close(listener);
        thread.join();
    }
    int port = 0;

private:
    int listener = -1;
    std::thread thread;
};

class Repeater : public Object, public IOnHttpRequestComplete {
public:
    // While running is set, the finished request is reopened at once, so the number in flight
    // stays constant for the whole measurement.
    void OnHttpRequestComplete(HttpRequest* request) override {
        ++completed;
        ok += request->Status() == 200;
        if (running) Start(request);
    }
    void Start(HttpRequest* request) {
        request->Open(String("GET"), url, this);
        request->SetTimeout(timeout);
        request->Send();
    }
    String url;
    int timeout = 0;
    bool running = true;
    long completed = 0, ok = 0;
};

// Polls for about three seconds and divides the completions counted at that moment by the elapsed
// time: 9,000 completions in 3.0 s give 3,000 per second.
double GetsPerSecond(const ReplyServer& server, int inFlight, int timeout = 0) {
    // Global holders keep the repeater and the requests reachable through the gc_collect calls in
    // the polling loop.
    static Global<Ref<Repeater>> repeater;
    static Global<Array<Ref<HttpRequest>>> requests;
    repeater = new Repeater;
    repeater->timeout = timeout;
    repeater->url = String(("http://127.0.0.1:" + std::to_string(server.port) + "/Scores.php").c_str());
    requests = Array<Ref<HttpRequest>>(inFlight);
    for (int i = 0; i < inFlight; ++i) {
        requests.At(i) = new HttpRequest;
        repeater->Start(requests[i]);
    }
    auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    while (seconds < 3) {
        UpdateAsyncEvents();
        gc_collect();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    repeater->running = false;
    long done = repeater->completed;
    // Each request still in flight completes once more and is not restarted, so this drains them
    // before the next measurement starts.
    for (int i = 0; i < 2000 && repeater->completed < done + inFlight; ++i) {  // let the last ones finish
        UpdateAsyncEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (repeater->ok != repeater->completed) std::printf("%ld of %ld requests failed\n", repeater->completed - repeater->ok, repeater->completed);
    return static_cast<double>(done) / seconds;
}

// The sockets are created but never connected, so each iteration measures only the cost of passing
// over 64 idle sockets.
void BM_UpdateAsyncEvents64Sockets(benchmark::State& state) {
    static Global<Array<Ref<Socket>>> sockets;
    sockets = Array<Ref<Socket>>(64);
    for (int i = 0; i < 64; ++i) sockets.At(i) = new Socket(String("stream"));
    for (auto _ : state) UpdateAsyncEvents();
}

}  // namespace

BENCHMARK(BM_UpdateAsyncEvents64Sockets);

int main(int argc, char** argv) {
    ReplyServer server;
    // The rates are measured before the registered benchmarks run and are printed only in the
    // figures callback, after the table.
    double rate1 = GetsPerSecond(server, 1), rate8 = GetsPerSecond(server, 8), rate64 = GetsPerSecond(server, 64);
    double rate8Timed = GetsPerSecond(server, 8, 15000);
    return RunBenchmarks(argc, argv, [&](const BenchResults& r) {
        PrintFigure("http_gets_per_second_1_in_flight", rate1, "1/s");
        PrintFigure("http_gets_per_second_8_in_flight", rate8, "1/s");
        PrintFigure("http_gets_per_second_64_in_flight", rate64, "1/s");
        PrintFigure("http_gets_per_second_8_in_flight_with_timeout", rate8Timed, "1/s");
        PrintFigure("update_async_events_64_sockets_us", r.Ns("BM_UpdateAsyncEvents64Sockets") / 1e3, "us");
    });
}
