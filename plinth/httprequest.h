// HttpRequest: a minimal asynchronous HTTP/1.0 client on the asynchronous socket. The reply is read until
// the server closes the connection and reported once, on the main thread, to the completion receiver.
// A reply is outside input: a head beyond 64 KiB, a head line longer than the receive buffer, a body beyond
// 1 MiB or a receive error ends the request as a failure (status -1, empty text), and so does a timeout.
// A request that cannot be sent as it is (a URL with a space, a control character or a character beyond
// ASCII, a scheme other than http) is never sent: it completes with status -1 and Error() says why.
#pragma once

#include <chrono>

#include "plinth/socket.h"
#include "plinth/url.h"
#include "std/stack.h"

namespace plinth {

class HttpRequest;

class IOnHttpRequestComplete : public gc_interface {
public:
    virtual void OnHttpRequestComplete(HttpRequest* request) = 0;
};

class HttpRequest : public Object,
                    public IOnConnectComplete,
                    public IOnSendComplete,
                    public IOnReceiveComplete,
                    public IAsyncEventSource {
public:
    static constexpr int kHeadBytes = 4096;  // the request head buffer; a longer head gets one of its size
    static constexpr int kReceiveBytes = 16384;
    static constexpr int kMaxHead = 64 * 1024;
    static constexpr int kMaxBody = 1 << 20;

    HttpRequest();
    HttpRequest(const String& req, const String& url, IOnHttpRequestComplete* onComplete);
    void mark() override;

    void Open(const String& req, const String& url, IOnHttpRequestComplete* onComplete);
    // Gives up on a server that has not finished within `milliseconds` of Send (0, the default, waits
    // forever): the request then completes once with status -1 and empty text, and its socket is closed.
    // Call before Send.
    void SetTimeout(int milliseconds) { _timeout = milliseconds; }
    void Send();
    void Send(const String& data, const String& mimeType = String(), const String& encoding = String("utf8"));
    String ResponseText() const { return _responseText; }
    // Why the request was refused before sending; empty for a request that went out.
    String Error() const { return _error; }
    int Status() const { return _status; }
    int BytesReceived() const { return _bytesReceived; }

    void OnConnectComplete(bool connected, Socket* source) override;
    void OnSendComplete(DataBuffer* data, int offset, int count, Socket* source) override;
    void OnReceiveComplete(DataBuffer* data, int offset, int count, Socket* source) override;
    // Watches the clock while a request is in flight (registered by Send), and leaves the registry after.
    void UpdateAsyncEvents() override;

    // What the reply reader does next after a chunk.
    enum class ReplyStep { More, Done, Failed };
    // Reads the chunk of the reply that arrived at buf[offset, offset + count): count 0 when the server
    // closed the connection, below 0 on a receive error. More: the next chunk goes to buf from
    // _receiveAt on. Does no I/O, so it can be fed any bytes directly.
    ReplyStep ReadReply(DataBuffer* buf, int offset, int count);

    Ref<DataBuffer> _wbuf, _rbuf;
    String _req;
    Ref<Url> _url;
    Ref<IOnHttpRequestComplete> _onComplete;
    Ref<lumen::stack::StringStack> _header;  // request lines while sending, then the status line
    Ref<DataBuffer> _data;
    int _dataLength = 0;
    Ref<Socket> _sock;  // null once finished: completions from any other socket are stale
    int _status = -1;
    int _bytesReceived = 0;
    Ref<lumen::stack::StringStack> _response;
    String _responseText;
    int _receiveAt = 0;  // where in _rbuf the next receive lands
    int _headBytes = 0;  // response head bytes read so far
    int _timeout = 0;    // milliseconds, 0 for none
    std::chrono::steady_clock::time_point _deadline;
    bool _watching = false;  // registered as an event source
    String _error;           // set when the request must not be sent
    bool _refused = false;   // sent while refused: completes at the next event poll

private:
    void Finish();
    void Fail();  // status -1, no text
    void Expire();
    void ReceiveMore(DataBuffer* buf, int from);
    // Sets _error when a part of the head would carry a space, a control character (a line break among
    // them) or a character beyond ASCII into the request.
    void Check(const String& part, const char* what, bool spaceAllowed = false);
};

}  // namespace plinth
