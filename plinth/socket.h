// Sockets that never block the main thread. Each Socket has two AsyncQueues (connect and receive; send),
// each a worker thread that runs its queued operations' blocking calls in order. The main thread and a
// worker share a 256-slot ring without locks: put and get are written only by the main thread, nxt only
// by the worker, all three atomically (acquire/release). Completions run on the main thread, in queue
// order, from UpdateAsyncEvents.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <string>

#include "plinth/asyncevent.h"
#include "plinth/databuffer.h"
#include "plinth/thread.h"

namespace plinth {

class Socket;

class IOnConnectComplete : public gc_interface {
public:
    virtual void OnConnectComplete(bool connected, Socket* source) = 0;
};
class IOnSendComplete : public gc_interface {
public:
    virtual void OnSendComplete(DataBuffer* data, int offset, int count, Socket* source) = 0;
};
class IOnReceiveComplete : public gc_interface {
public:
    virtual void OnReceiveComplete(DataBuffer* data, int offset, int count, Socket* source) = 0;
};

class NxSocketAddress : public Object {
public:
    void Set(const String& host, int port);
    void Set(const NxSocketAddress* other);
    void Set(const sockaddr_in& address);
    void Validate();  // makes the dotted text and the port from the address
    String Host() {
        Validate();
        return host;
    }
    int Port() {
        Validate();
        return port;
    }

    sockaddr_in address{};
    bool valid = false;
    String host;
    int port = 0;
};

class NxSocket : public Object {
public:
    NxSocket() = default;
    explicit NxSocket(int handle) : handle(handle) {}
    ~NxSocket() override;

    bool Open(int protocol);
    void Close();
    void Shutdown();  // ends both directions and wakes blocked calls; the descriptor stays open
    bool Connect(const String& host, int port);  // false for an empty or unknown host
    bool Connect__UNSAFE__(const std::string& host, int port);
    bool Bind(const String& host, int port);
    bool Listen(int backlog);
    bool Accept();
    NxSocket* Accepted();
    int Send(DataBuffer* buf, int offset, int count);
    int Receive(DataBuffer* buf, int offset, int count);
    int SendTo(DataBuffer* buf, int offset, int count, NxSocketAddress* address);
    int ReceiveFrom(DataBuffer* buf, int offset, int count, NxSocketAddress* address);
    void GetLocalAddress(NxSocketAddress* address);
    void GetRemoteAddress(NxSocketAddress* address);

    std::atomic<int> handle{-1};
    int protocol = 0;
    int accepted = -1;
};

class AsyncOp : public Object {
public:
    virtual void Complete(Socket* source) = 0;
    virtual void Execute__UNSAFE__(Socket* source) = 0;
};

class AsyncQueue : public Thread, public IAsyncEventSource {
public:
    static constexpr int kSlots = 256;

    explicit AsyncQueue(Socket* source) : source(source) {}
    void mark() override;
    void Enqueue(AsyncOp* op);
    void Run__UNSAFE__() override;
    void UpdateAsyncEvents() override;
    bool Idle();  // nothing queued, executing or waiting to complete

    Ref<Socket> source;
    Array<Ref<AsyncOp>> queue = Array<Ref<AsyncOp>>(kSlots);
    std::atomic<int> put{0}, get{0}, nxt{0};
};

class Socket : public Object, public IAsyncEventSource {
public:
    static constexpr int Stream = 1, Server = 2, Datagram = 3;
    static constexpr int Open = 1, ConnectedBits = 6, Connected = 4, Listening = 8;

    explicit Socket(const String& protocol);
    Socket(NxSocket* sock, int proto, int state);
    void mark() override;

    bool IsOpen() const { return _state & Open; }
    bool IsConnected() const { return _state & Connected; }
    bool IsListening() const { return _state & Listening; }
    void ConnectAsync(const String& host, int port, IOnConnectComplete* onComplete);
    void SendAsync(DataBuffer* buf, int offset, int count, IOnSendComplete* onComplete);
    void ReceiveAsync(DataBuffer* buf, int offset, int count, IOnReceiveComplete* onComplete);
    // Operations of a closed socket still complete (woken, with an error or end of stream); its
    // descriptor is released once both queues are idle.
    void Close();
    void UpdateAsyncEvents() override;
    void OnConnectComplete() { _state |= ConnectedBits; }

    Ref<NxSocket> _sock;
    int _proto = 0;
    int _state = 0;
    Ref<AsyncQueue> _rthread, _wthread;

private:
    void Start();
};

}  // namespace plinth
