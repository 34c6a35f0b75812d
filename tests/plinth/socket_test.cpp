// Sockets against real peers on loopback: connecting, sending and receiving through the worker queues,
// completions only inside UpdateAsyncEvents and in queue order, refused and unresolvable peers,
// operations in the wrong state, closing with operations pending, and the queue's and registry's limits.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "plinth/socket.h"
#include "tests/plinth/heapcount.h"
#include "tests/support/child.h"
#include "tests/support/loopback.h"

namespace {

using namespace plinth;

// A peer on 127.0.0.1 that answers each received chunk with `reply(chunk)`; a listening socket of the
// test's own, served by a plain thread.
class Peer {
public:
    explicit Peer(std::function<std::string(const std::string&)> reply = [](const std::string& s) { return s; })
        : reply(std::move(reply)) {
        listener = ListenOnLoopback(port);
        server = std::thread([this] {
            int c = connection = accept(listener, nullptr, nullptr);
            char buf[4096];
            for (ssize_t n; c >= 0 && (n = recv(c, buf, sizeof buf, 0)) > 0;) {
                std::string out = this->reply(std::string(buf, static_cast<size_t>(n)));
                if (send(c, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
            }
            if (c >= 0) close(c);
        });
    }
    ~Peer() {
        if (connection >= 0) shutdown(connection, SHUT_RDWR);
        shutdown(listener, SHUT_RDWR);
        close(listener);
        server.join();
    }
    int port = 0;

private:
    std::function<std::string(const std::string&)> reply;
    int listener = -1;
    std::atomic<int> connection{-1};
    std::thread server;
};

class Calls : public Object, public IOnConnectComplete, public IOnSendComplete, public IOnReceiveComplete {
public:
    void OnConnectComplete(bool connected, Socket*) override {
        log.push_back(connected ? "connected" : "not connected");
    }
    void OnSendComplete(DataBuffer*, int, int count, Socket*) override { log.push_back("sent " + std::to_string(count)); }
    void OnReceiveComplete(DataBuffer* data, int offset, int count, Socket*) override {
        log.push_back("received " + (count > 0 ? data->PeekString(offset, count, String("utf8")).ToUtf8() : std::to_string(count)));
        if (onReceive) onReceive();
    }
    std::vector<std::string> log;
    std::function<void()> onReceive;
};

// Polls until `n` completions have arrived (or five seconds pass).
bool PumpUntil(Calls* calls, size_t n) {
    for (int i = 0; i < 500 && calls->log.size() < n; ++i) {
        UpdateAsyncEvents();
        if (calls->log.size() < n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return calls->log.size() >= n;
}

struct Keep {
    Global<Ref<Calls>> calls{new Calls};
    Global<Ref<Socket>> socket{new Socket(String("stream"))};
};

TEST(Socket, ConnectsSendsAndReceivesInQueueOrder) {
    Peer peer([](const std::string& s) { return s == "ping" ? std::string("pong") : s; });
    Keep k;
    k.socket->ConnectAsync(String("127.0.0.1"), peer.port, k.calls);
    EXPECT_TRUE(k.calls->log.empty()) << "never inside ConnectAsync";
    ASSERT_TRUE(PumpUntil(k.calls, 1));
    ASSERT_EQ(k.calls->log[0], "connected");
    EXPECT_TRUE(k.socket->IsConnected());

    Global<Ref<DataBuffer>> out(new DataBuffer(16)), first(new DataBuffer(2)), second(new DataBuffer(8));
    int n = out->PokeString(0, String("ping"));
    k.socket->SendAsync(out, 0, n, k.calls);
    k.socket->ReceiveAsync(first, 0, 2, k.calls);
    k.socket->ReceiveAsync(second, 0, 8, k.calls);
    ASSERT_TRUE(PumpUntil(k.calls, 4));
    // Each queue completes in its own order; receives are polled before sends.
    std::vector<std::string> receives;
    for (const auto& entry : k.calls->log) {
        if (entry.rfind("received", 0) == 0) receives.push_back(entry);
    }
    EXPECT_EQ(receives, (std::vector<std::string>{"received po", "received ng"}));
    EXPECT_NE(std::find(k.calls->log.begin(), k.calls->log.end(), "sent 4"), k.calls->log.end());
    k.socket->Close();
    EXPECT_FALSE(k.socket->IsOpen());
}

TEST(Socket, OperationsInTheWrongStateAreIgnored) {
    Keep k;
    Global<Ref<DataBuffer>> buf(new DataBuffer(4));
    k.socket->SendAsync(buf, 0, 4, k.calls);
    k.socket->ReceiveAsync(buf, 0, 4, k.calls);
    for (int i = 0; i < 20; ++i) {
        UpdateAsyncEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(k.calls->log.empty());
}

TEST(Socket, RefusedAndUnknownPeersCompleteWithFalseLater) {
    int closedPort;
    {
        Peer gone;
        closedPort = gone.port;
    }
    Keep refused;
    refused.socket->ConnectAsync(String("127.0.0.1"), closedPort, refused.calls);
    EXPECT_TRUE(refused.calls->log.empty());
    ASSERT_TRUE(PumpUntil(refused.calls, 1));
    EXPECT_EQ(refused.calls->log[0], "not connected");
    EXPECT_FALSE(refused.socket->IsConnected());
    // A host that is not found must not fall back to the any address, which reaches this machine: the
    // peer listening here on that port is never connected to.
    for (const char* host : {"no-such-host.invalid", ""}) {
        Peer local;
        Keep unknown;
        unknown.socket->ConnectAsync(String(host), local.port, unknown.calls);
        EXPECT_TRUE(unknown.calls->log.empty()) << host;
        ASSERT_TRUE(PumpUntil(unknown.calls, 1)) << host;
        EXPECT_EQ(unknown.calls->log[0], "not connected") << host;
        EXPECT_FALSE(unknown.socket->IsConnected()) << host;
    }
}

// Polls until the socket has released its descriptor and left the registry (or five seconds pass).
bool PumpUntilReleased(Socket* socket, int sources) {
    for (int i = 0; i < 500 && (socket->_sock->handle >= 0 || AsyncEventSourceCount() > sources); ++i) {
        UpdateAsyncEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return socket->_sock->handle < 0 && AsyncEventSourceCount() == sources;
}

// A worker may still be inside a receive or send on the socket when it is closed: the descriptor must stay
// the socket's until then, or a reused number would let the worker read another connection.
TEST(Socket, ClosingWithOperationsPendingReleasesTheDescriptorAfterTheWorkers) {
    Peer silent([](const std::string&) { return std::string(); });
    int sources = AsyncEventSourceCount();
    Keep k;
    k.socket->ConnectAsync(String("127.0.0.1"), silent.port, k.calls);
    ASSERT_TRUE(PumpUntil(k.calls, 1));
    Global<Ref<DataBuffer>> in(new DataBuffer(8)), out(new DataBuffer(1 << 20));
    k.socket->ReceiveAsync(in, 0, 8, k.calls);
    k.socket->ReceiveAsync(in, 0, 8, k.calls);
    k.socket->SendAsync(out, 0, out->Length(), k.calls);  // more than the peer takes without reading
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int fd = k.socket->_sock->handle;
    k.socket->Close();
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "closed under a worker";
    EXPECT_FALSE(k.socket->IsOpen());
    ASSERT_TRUE(PumpUntil(k.calls, 4)) << "every pending operation completes";
    std::vector<std::string> after(k.calls->log.begin() + 1, k.calls->log.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after[0], "received 0");
    EXPECT_EQ(after[1], "received 0");
    EXPECT_EQ(after[2].rfind("sent ", 0), 0u);
    EXPECT_TRUE(PumpUntilReleased(k.socket, sources));
}

// Each connect runs on a new worker thread; whatever that thread keeps for itself is lost when it ends.
TEST(Socket, ConnectsLeaveNothingBehindOnTheirWorkers) {
    int port = 0;
    int listener = ListenOnLoopback(port, 128);
    std::thread acceptor([listener] {
        for (int c; (c = accept(listener, nullptr, nullptr)) >= 0;) close(c);
    });
    int sources = AsyncEventSourceCount();
    Global<Ref<Calls>> calls(new Calls);
    Global<Ref<Socket>> socket;
    auto connectAndClose = [&] {
        calls->log.clear();
        socket = new Socket(String("stream"));
        socket->ConnectAsync(String("127.0.0.1"), port, calls);
        bool connected = PumpUntil(calls, 1) && calls->log[0] == "connected";
        socket->Close();
        return PumpUntilReleased(socket, sources) && connected;
    };
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(connectAndClose());
    auto settled = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the last worker leaves its thread
        gc_collect_all();
        return LiveHeapBytes();
    };
    long long before = settled();
    constexpr int kConnects = 50;
    for (int i = 0; i < kConnects; ++i) ASSERT_TRUE(connectAndClose());
    long long grown = settled() - before;
    shutdown(listener, SHUT_RDWR);
    close(listener);
    acceptor.join();
    EXPECT_LT(grown, kConnects * 8) << grown << " bytes after " << kConnects << " connects";
}

TEST(Socket, AHandlerThatPollsAgainReturnsAtOnce) {
    Peer peer;
    Keep k;
    k.socket->ConnectAsync(String("127.0.0.1"), peer.port, k.calls);
    ASSERT_TRUE(PumpUntil(k.calls, 1));
    Global<Ref<DataBuffer>> buf(new DataBuffer(8));
    int n = buf->PokeString(0, String("abc"));
    k.socket->SendAsync(buf, 0, n, k.calls);
    k.socket->ReceiveAsync(buf, 4, 3, k.calls);
    int nested = 0;
    k.calls->onReceive = [&] {
        size_t before = k.calls->log.size();
        UpdateAsyncEvents();
        nested += k.calls->log.size() != before;
    };
    ASSERT_TRUE(PumpUntil(k.calls, 3));
    EXPECT_EQ(nested, 0);
}

TEST(Socket, AQueueHolds255OperationsAndTheRegistryEachSourceOnce) {
    // The peer lives in the child: a process with threads is best not forked.
    ChildResult r = RunChild([] {
        Peer peer([](const std::string&) { return std::string(); });  // never answers
        Keep k;
        k.socket->ConnectAsync(String("127.0.0.1"), peer.port, k.calls);
        if (!PumpUntil(k.calls, 1)) return;
        Global<Ref<DataBuffer>> buf(new DataBuffer(1));
        for (int i = 0; i < 255; ++i) k.socket->ReceiveAsync(buf, 0, 1, k.calls);
        Print(String("255 queued"));
        k.socket->ReceiveAsync(buf, 0, 1, k.calls);
    });
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out.rfind("255 queued\nVesper Runtime Error : AsyncQueue queue overflow!\n", 0), 0u) << r.out;

    ChildResult twice = RunChild([] {
        Keep k;
        AddAsyncEventSource(k.socket);
    });
    EXPECT_EQ(twice.out.rfind("Vesper Runtime Error : Async event source is already active\n", 0), 0u) << twice.out;
    ChildResult illegal = RunChild([] { new Socket(String("tcp")); });
    EXPECT_EQ(illegal.out.rfind("Vesper Runtime Error : Illegal socket protocol\n", 0), 0u) << illegal.out;
}

TEST(SocketAddress, ResolvesAndPrintsDottedText) {
    Global<Ref<NxSocketAddress>> a(new NxSocketAddress);
    a->Set(String("127.0.0.1"), 8545);
    EXPECT_EQ(a->Host().ToUtf8(), "127.0.0.1");
    EXPECT_EQ(a->Port(), 8545);
    a->Set(String("no-such-host.invalid"), 1);
    EXPECT_EQ(a->Host().ToUtf8(), "0.0.0.0");
}

}  // namespace
