// POSIX sockets, the per-socket operation queues and their worker threads, and the operations.
#include "plinth/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace plinth {

namespace {

// Fills `address` with IPv4 `host`'s first address (looked up thread-safely) and `port`. False, leaving
// the any address, when the host is empty, too long or unknown.
bool ResolveAddress(const std::string& host, int port, sockaddr_in& address) {
    // The any address and the port are filled in first, so a failed lookup returns with them in
    // place.
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = INADDR_ANY;
    if (host.empty() || host.size() >= 1024) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // The hints ask for IPv4 only, so the first result's address is a sockaddr_in.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// Connect runs its blocking call on a worker through Execute__UNSAFE__; Complete then runs on the
// main thread.
class AsyncConnectOp : public AsyncOp {
public:
    // The host's bytes are made here, on the main thread: strings made or dropped on a worker would end
    // in that short-lived thread's own block cache and be lost with it.
    AsyncConnectOp(NxSocket* socket, const String& host, int port, IOnConnectComplete* onComplete)
        : _socket(socket), _host(host.ToCString()), _port(port), _onComplete(onComplete) {}
    void mark() override {
        AsyncOp::mark();
        gc_mark_q(_socket);
        gc_mark_q(_onComplete);
    }
    void Execute__UNSAFE__(Socket*) override { _result = _socket->Connect__UNSAFE__(_host, _port); }
    void Complete(Socket* source) override {
        DBG_FRAME("AsyncConnectOp.Complete", this);
        // A socket closed between the worker's connect and this completion has _state 0, so the
        // connect is reported as failed.
        bool connected = _result && source->IsOpen();  // a socket closed meanwhile stays closed
        // ORs in ConnectedBits (6), which include Connected (4), so SendAsync and ReceiveAsync
        // accept work from then on and ConnectAsync refuses.
        if (connected) source->OnConnectComplete();
        _onComplete->OnConnectComplete(connected, source);
    }

    Ref<NxSocket> _socket;
    std::string _host;
    int _port;
    Ref<IOnConnectComplete> _onComplete;
    bool _result = false;
};

// _count goes in as the requested byte count, and the worker replaces it with the call's result,
// which the completion passes on.
class AsyncSocketIoOp : public AsyncOp {
public:
    AsyncSocketIoOp(NxSocket* socket, DataBuffer* data, int offset, int count)
        : _socket(socket), _data(data), _offset(offset), _count(count) {}
    void mark() override {
        AsyncOp::mark();
        gc_mark_q(_socket);
        gc_mark_q(_data);
    }
    Ref<NxSocket> _socket;
    Ref<DataBuffer> _data;
    int _offset, _count;
};

class AsyncSendOp : public AsyncSocketIoOp {
public:
    AsyncSendOp(NxSocket* socket, DataBuffer* data, int offset, int count, IOnSendComplete* onComplete)
        : AsyncSocketIoOp(socket, data, offset, count), _onComplete(onComplete) {}
    void mark() override {
        AsyncSocketIoOp::mark();
        gc_mark_q(_onComplete);
    }
    // The result overwrites the requested count: the receiver sees the bytes sent, or a negative
    // value on error.
    void Execute__UNSAFE__(Socket*) override { _count = _socket->Send(_data, _offset, _count); }
    void Complete(Socket* source) override {
        DBG_FRAME("AsyncSendOp.Complete", this);
        _onComplete->OnSendComplete(_data, _offset, _count, source);
    }
    Ref<IOnSendComplete> _onComplete;
};

class AsyncReceiveOp : public AsyncSocketIoOp {
public:
    AsyncReceiveOp(NxSocket* socket, DataBuffer* data, int offset, int count, IOnReceiveComplete* onComplete)
        : AsyncSocketIoOp(socket, data, offset, count), _onComplete(onComplete) {}
    void mark() override {
        AsyncSocketIoOp::mark();
        gc_mark_q(_onComplete);
    }
    // As with send, the completion sees the bytes received, 0 when the peer closed the connection,
    // or a negative value on error.
    void Execute__UNSAFE__(Socket*) override { _count = _socket->Receive(_data, _offset, _count); }
    void Complete(Socket* source) override {
        DBG_FRAME("AsyncReceiveOp.Complete", this);
        _onComplete->OnReceiveComplete(_data, _offset, _count, source);
    }
    Ref<IOnReceiveComplete> _onComplete;
};

// The part of [offset, offset + count) that lies inside the buffer, as a byte count (0 if none).
int InsideBuffer(DataBuffer* buf, int offset, int count) {
    if (!buf || offset < 0 || count <= 0 || offset > buf->Length()) return 0;
    // A 100-byte buffer with offset 90 and count 20 gives 10; offset 100 gives 0.
    return count < buf->Length() - offset ? count : buf->Length() - offset;
}

}  // namespace

// ---- addresses ------------------------------------------------------------------------------------------

void NxSocketAddress::Set(const String& h, int p) {
    // The lookup's result is not checked: an unknown host leaves the any address. Each Set clears
    // `valid`, so Host and Port rebuild their values on next use.
    ResolveAddress(h.ToCString(), p, address);
    valid = false;
}

void NxSocketAddress::Set(const NxSocketAddress* other) {
    address = other->address;
    valid = false;
}

void NxSocketAddress::Set(const sockaddr_in& a) {
    address = a;
    valid = false;
}

void NxSocketAddress::Validate() {
    if (valid) return;
    // sin_addr is in network order, so b[0] is the first dotted number.
    auto* b = reinterpret_cast<const unsigned char*>(&address.sin_addr);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    host = String(text);
    port = ntohs(address.sin_port);
    valid = true;
}

// ---- native sockets ----------------------------------------------------------------------------------

NxSocket::~NxSocket() { Close(); }

bool NxSocket::Open(int proto) {
    // An already-open NxSocket is not reopened.
    if (handle >= 0) return false;
    int h = -1;
    if (proto == Socket::Stream || proto == Socket::Server) {
        h = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        int on = 1;
        // TCP_NODELAY sends small writes, such as a request head, without waiting to combine them.
        if (h >= 0) setsockopt(h, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    } else if (proto == Socket::Datagram) {
        h = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    }
    if (h < 0) return false;
    handle = h;
    protocol = proto;
    return true;
}

void NxSocket::Close() {
    // The exchange lets only one caller get the descriptor, so a second Close, from the destructor
    // for example, closes nothing.
    int h = handle.exchange(-1);
    if (h >= 0) close(h);
}

void NxSocket::Shutdown() {
    // Shutdown leaves the number allocated, so it cannot be reused by a new descriptor while a
    // worker may still pass it to a call.
    int h = handle.load();
    if (h >= 0) shutdown(h, SHUT_RDWR);
}

bool NxSocket::Connect(const String& host, int port) { return Connect__UNSAFE__(host.ToCString(), port); }

bool NxSocket::Connect__UNSAFE__(const std::string& host, int port) {
    sockaddr_in address;
    if (!ResolveAddress(host, port, address)) return false;  // the any address would reach this machine
    return connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) >= 0;
}

bool NxSocket::Bind(const String& host, int port) {
    sockaddr_in address;
    ResolveAddress(host.ToCString(), port, address);  // an empty or unknown host binds to every address
    return bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) >= 0;
}

bool NxSocket::Listen(int backlog) { return listen(handle, backlog) >= 0; }

bool NxSocket::Accept() {
    // Blocks until a connection arrives; the new descriptor waits in `accepted` until Accepted
    // wraps it.
    accepted = accept(handle, nullptr, nullptr);
    return accepted >= 0;
}

NxSocket* NxSocket::Accepted() {
    if (accepted < 0) return nullptr;
    auto* s = new NxSocket(accepted);
    s->protocol = Socket::Stream;
    // Reset so each accepted descriptor is wrapped once; a second call returns null.
    accepted = -1;
    return s;
}

int NxSocket::Send(DataBuffer* buf, int offset, int count) {
    int n = InsideBuffer(buf, offset, count);
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
    return static_cast<int>(send(handle, buf->ReadPointer(offset), static_cast<size_t>(n), MSG_NOSIGNAL));
}

int NxSocket::Receive(DataBuffer* buf, int offset, int count) {
    int n = InsideBuffer(buf, offset, count);
    return static_cast<int>(recv(handle, buf->WritePointer(offset), static_cast<size_t>(n), 0));
}

int NxSocket::SendTo(DataBuffer* buf, int offset, int count, NxSocketAddress* address) {
    int n = InsideBuffer(buf, offset, count);
    return static_cast<int>(sendto(handle, buf->ReadPointer(offset), static_cast<size_t>(n), MSG_NOSIGNAL,
                                   reinterpret_cast<sockaddr*>(&address->address), sizeof address->address));
}

int NxSocket::ReceiveFrom(DataBuffer* buf, int offset, int count, NxSocketAddress* address) {
    int n = InsideBuffer(buf, offset, count);
    sockaddr_in from{};
    socklen_t size = sizeof from;
    int got = static_cast<int>(
        recvfrom(handle, buf->WritePointer(offset), static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), &size));
    address->Set(from);
    return got;
}

void NxSocket::GetLocalAddress(NxSocketAddress* address) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    getsockname(handle, reinterpret_cast<sockaddr*>(&a), &size);
    address->Set(a);
}

void NxSocket::GetRemoteAddress(NxSocketAddress* address) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    getpeername(handle, reinterpret_cast<sockaddr*>(&a), &size);
    address->Set(a);
}

// ---- queues ---------------------------------------------------------------------------------------------

void AsyncQueue::mark() {
    Thread::mark();
    gc_mark_q(source);
    gc_mark_q(queue);
}

void AsyncQueue::Enqueue(AsyncOp* op) {
    DBG_FRAME("AsyncQueue.Enqueue", this);
    // Relaxed loads are enough for put and get: only the main thread writes them.
    int slot = put.load(std::memory_order_relaxed);
    int next = (slot + 1) % kSlots;
    // One slot always stays empty so that a full ring differs from an empty one: at most 255
    // operations are pending.
    if (next == get.load(std::memory_order_relaxed)) Error(String("AsyncQueue queue overflow!"));
    queue[slot] = op;
    put.store(next, std::memory_order_release);  // publishes the operation to the worker
    Start();
}

void AsyncQueue::Run__UNSAFE__() {
    for (;;) {
        int slot = nxt.load(std::memory_order_relaxed);
        // The worker returns once it has caught up with put; the acquire makes the queued
        // operation visible.
        if (slot == put.load(std::memory_order_acquire)) return;
        queue[slot]->Execute__UNSAFE__(source);
        // The release makes what Execute wrote visible to the main thread before it reads the
        // result.
        nxt.store((slot + 1) % kSlots, std::memory_order_release);  // publishes the result to the main thread
    }
}

void AsyncQueue::UpdateAsyncEvents() {
    // Restarts the worker when operations remain that it has not executed, such as one queued as
    // it returned.
    if (nxt.load(std::memory_order_acquire) != put.load(std::memory_order_relaxed)) Start();
    for (;;) {
        int slot = get.load(std::memory_order_relaxed);
        if (slot == nxt.load(std::memory_order_acquire)) return;
        AsyncOp* op = queue[slot];
        // get moves on before Complete, so a completion that enqueues more finds the slot free.
        get.store((slot + 1) % kSlots, std::memory_order_relaxed);
        op->Complete(source);
    }
}

bool AsyncQueue::Idle() {
    int g = get.load(std::memory_order_relaxed);
    // Idle needs every operation executed and completed, and the worker stopped.
    return g == nxt.load(std::memory_order_acquire) && g == put.load(std::memory_order_relaxed) && !IsRunning();
}

// ---- sockets ----------------------------------------------------------------------------------------------

Socket::Socket(const String& protocol) {
    DBG_FRAME("Socket.new", this, protocol);
    // Unknown protocol text maps to 0, which is reported as an error.
    int proto = protocol == String("stream") ? Stream : protocol == String("server") ? Server
                : protocol == String("datagram")                              ? Datagram
                                                                              : 0;
    if (!proto) Error(String("Illegal socket protocol"));
    _sock = new NxSocket;
    if (!_sock->Open(proto)) Error(String("Socket open failed"));
    _proto = proto;
    _state = Open;
    Start();
}

Socket::Socket(NxSocket* sock, int proto, int state) : _sock(sock), _proto(proto), _state(state) { Start(); }

void Socket::mark() {
    Object::mark();
    gc_mark_q(_sock);
    gc_mark_q(_rthread);
    gc_mark_q(_wthread);
}

// Two queues keep a blocked receive from holding back sends; connect shares the read queue, so it
// runs ahead of receives queued after it.
void Socket::Start() {
    _rthread = new AsyncQueue(this);
    _wthread = new AsyncQueue(this);
    AddAsyncEventSource(this);
}

void Socket::ConnectAsync(const String& host, int port, IOnConnectComplete* onComplete) {
    DBG_FRAME("Socket.ConnectAsync", this, host, port);
    // Nothing is queued, and no completion follows, for a closed, connected or listening socket.
    if (!IsOpen() || IsConnected() || IsListening()) return;
    _rthread->Enqueue(new AsyncConnectOp(_sock, host, port, onComplete));
}

void Socket::SendAsync(DataBuffer* buf, int offset, int count, IOnSendComplete* onComplete) {
    DBG_FRAME("Socket.SendAsync", this, buf, offset, count);
    // A send on a socket that is not connected is dropped without a completion.
    if (!IsConnected()) return;
    _wthread->Enqueue(new AsyncSendOp(_sock, buf, offset, count, onComplete));
}

void Socket::ReceiveAsync(DataBuffer* buf, int offset, int count, IOnReceiveComplete* onComplete) {
    DBG_FRAME("Socket.ReceiveAsync", this, buf, offset, count);
    if (!IsConnected()) return;
    _rthread->Enqueue(new AsyncReceiveOp(_sock, buf, offset, count, onComplete));
}

void Socket::Close() {
    _sock->Shutdown();  // wakes workers blocked on it; the descriptor stays theirs until they are done
    // Clearing every state bit makes further async calls return without queuing, and makes a
    // pending connect complete as failed.
    _state = 0;
}

void Socket::UpdateAsyncEvents() {
    // Completions of both queues run here, on the main thread, through this socket's registration.
    _rthread->UpdateAsyncEvents();
    _wthread->UpdateAsyncEvents();
    // A closed socket with nothing left to hand back releases its descriptor (no worker can still be
    // using the number) and leaves the registry, so that finished requests do not pile up in every poll.
    if (!IsOpen() && _rthread->Idle() && _wthread->Idle()) {
        _sock->Close();
        RemoveAsyncEventSource(this);
    }
}

}  // namespace plinth
