// The request head, the response head read line by line across receives, the body, and the timeout.
#include "plinth/httprequest.h"

namespace plinth {

// Both buffers are allocated up front and reused by each request this object sends, until a
// timeout replaces them.
HttpRequest::HttpRequest() : _wbuf(new DataBuffer(kHeadBytes)), _rbuf(new DataBuffer(kReceiveBytes)) {}

HttpRequest::HttpRequest(const String& req, const String& url, IOnHttpRequestComplete* onComplete)
    : HttpRequest() {
    Open(req, url, onComplete);
}

// Traces every Ref field, so buffers, the socket and the response parts stay alive while only this
// request refers to them.
void HttpRequest::mark() {
    Object::mark();
    gc_mark_q(_wbuf);
    gc_mark_q(_rbuf);
    gc_mark_q(_url);
    gc_mark_q(_onComplete);
    gc_mark_q(_header);
    gc_mark_q(_data);
    gc_mark_q(_sock);
    gc_mark_q(_response);
}

// Resets all per-request state, so one object can be opened and sent again after it completes. The
// URL defaults to the http scheme and port 80, and the method and URL are checked here so that
// Send can refuse before any socket exists.
void HttpRequest::Open(const String& req, const String& url, IOnHttpRequestComplete* onComplete) {
    DBG_FRAME("HttpRequest.Open", this, req, url);
    _req = req;
    _url = new Url(url, String("http"), 80);
    _onComplete = onComplete;
    _data = nullptr;
    _dataLength = 0;
    _status = -1;
    _response = nullptr;
    _responseText = String();
    _bytesReceived = 0;
    _headBytes = 0;
    _error = String();
    _refused = false;
    Check(url, "URL");
    // Check keeps only the first error: the method is not examined once the URL has failed.
    Check(req, "method");
    if (_error.Length() == 0 && _url->_scheme.ToLower() != String("http"))
        _error = String("the URL's scheme is ") + _url->_scheme + String(": only http is spoken");
    _header = new lumen::stack::StringStack;
    _header->Push(_req + String(" ") + _url->FullPath() + String(" HTTP/1.0"));
    _header->Push(String("Host: ") + _url->Domain());
}

void HttpRequest::Check(const String& part, const char* what, bool spaceAllowed) {
    if (_error.Length() > 0) return;
    for (int i = 0; i < part.Length(); ++i) {
        int c = part.At(i);
        // The head goes out one byte per character, so a character beyond ASCII could turn into any byte.
        if (c < ' ' || c >= 0x7F || (c == ' ' && !spaceAllowed)) {
            _error = String("the ") + String(what) +
                     String(" holds a space, a control character or a character beyond ASCII");
            return;
        }
    }
}

void HttpRequest::Send() {
    DBG_FRAME("HttpRequest.Send", this);
    if (_error.Length() > 0) {
        // Registering here makes the refusal complete in UpdateAsyncEvents rather than inside
        // Send, so the receiver is never called back during its own Send call.
        _refused = true;  // completes from the event poll, as every request does
        if (!_watching) AddAsyncEventSource(this);
        _watching = true;
        return;
    }
    _sock = new Socket(String("stream"));
    // With no timeout the deadline is the clock's maximum, so UpdateAsyncEvents never sees it
    // pass.
    _deadline = _timeout > 0 ? std::chrono::steady_clock::now() + std::chrono::milliseconds(_timeout)
                             : std::chrono::steady_clock::time_point::max();
    if (_timeout > 0 && !_watching) {
        AddAsyncEventSource(this);
        _watching = true;
    }
    _sock->ConnectAsync(_url->Domain(), _url->Port(), this);
}

void HttpRequest::Send(const String& data, const String& mimeType, const String& encoding) {
    DBG_FRAME("HttpRequest.Send", this, data, mimeType, encoding);
    // The buffer allows three bytes per character of `data`; PokeString returns the bytes actually
    // written, and only those are announced and sent.
    _data = new DataBuffer(3 * data.Length());
    _dataLength = _data->PokeString(0, data, encoding);
    Check(mimeType, "mime type", true);
    if (mimeType.Length() > 0) _header->Push(String("Content-Type: ") + mimeType);
    _header->Push(String("Content-Length: ") + String(_dataLength));
    Send();
}

void HttpRequest::OnConnectComplete(bool connected, Socket* source) {
    DBG_FRAME("HttpRequest.OnConnectComplete", this, connected);
    if (source != _sock) return;
    if (!connected) return Finish();
    // The two empty entries make Join end the head with a blank line: for example ["GET /
    // HTTP/1.0", "Host: a", "", ""] becomes "GET / HTTP/1.0\r\nHost: a\r\n\r\n".
    _header->Push(String());
    _header->Push(String());
    String head = _header->Join(String("\r\n"));
    // Cleared so ReadReply finds it empty and stores the reply's status line as its first entry.
    _header->Clear();
    if (head.Length() > _wbuf->Length()) _wbuf = new DataBuffer(head.Length());
    int n = _wbuf->PokeString(0, head, String("ascii"));
    _sock->SendAsync(_wbuf, 0, n, this);
    // The receive is posted at once; it runs on the socket's other queue, so it does not wait for
    // the send to finish.
    ReceiveMore(_rbuf, 0);
}

void HttpRequest::OnSendComplete(DataBuffer*, int, int, Socket* source) {
    // Sends the body after the head. Zeroing _dataLength makes the body's own completion return
    // here without sending again.
    if (source != _sock || _dataLength == 0) return;
    _sock->SendAsync(_data, 0, _dataLength, this);
    _dataLength = 0;
}

void HttpRequest::ReceiveMore(DataBuffer* buf, int from) {
    _receiveAt = from;
    _sock->ReceiveAsync(buf, from, kReceiveBytes - from, this);
}

void HttpRequest::OnReceiveComplete(DataBuffer* buf, int offset, int count, Socket* source) {
    DBG_FRAME("HttpRequest.OnReceiveComplete", this, offset, count);
    if (source != _sock) return;
    switch (ReadReply(buf, offset, count)) {
        case ReplyStep::More:
            // Receives into the same buffer, from the point ReadReply chose, so a line cut by the
            // previous chunk continues right after its kept start.
            return ReceiveMore(buf, _receiveAt);
        case ReplyStep::Done:
            return Finish();
        case ReplyStep::Failed:
            return Fail();
    }
}

HttpRequest::ReplyStep HttpRequest::ReadReply(DataBuffer* buf, int offset, int count) {
    if (count < 0) return ReplyStep::Failed;  // a reset or other error: what arrived may be cut anywhere
    if (count == 0) return ReplyStep::Done;   // the server closed the connection
    _receiveAt = 0;
    if (_response) {
        _bytesReceived += count;
        if (_bytesReceived > kMaxBody) return ReplyStep::Failed;
        _response->Push(buf->PeekString(offset, count, String("utf8")));
        return ReplyStep::More;
    }
    // `start` begins at 0, not `offset`: a line cut off by the previous chunk was moved to the
    // front, and this chunk continues it.
    int start = 0, term = offset + count;
    for (int i = offset; i < term;) {
        if (buf->PeekByte(i++) != '\n') continue;
        // `i` is one past the newline, so the count leaves it out; Trim removes the '\r'. For
        // "HTTP/1.0 200 OK\r\n" at 0, i is 17 and 16 bytes are read.
        String line = buf->PeekString(start, i - start - 1, String("ascii")).Trim();
        start = i;
        if (line.Length() > 0) {
            if (_header->Length() == 0) _header->Push(line);  // only the status line is read
            continue;
        }
        // Reached at the blank line that ends the head; earlier chunks are already counted in
        // _headBytes, and this chunk adds only the bytes up to this point.
        if (_headBytes + (start - offset) > kMaxHead) return ReplyStep::Failed;
        if (_header->Length() == 0) return ReplyStep::Done;
        // "HTTP/1.0 200 OK" splits into three words, giving status 200; upper-casing lets a
        // lower-case "http/" prefix pass.
        Array<String> status = _header->Get(0).ToUpper().Split(String(" "));
        // A reply without a usable status line ends the request with status still -1 and no text.
        if (status.Length() < 3 || !status[0].StartsWith(String("HTTP/"))) return ReplyStep::Done;
        _status = status[1].ToInt();
        _response = new lumen::stack::StringStack;
        // Bytes after the blank line in this chunk are already body.
        if (start < term) {
            _bytesReceived += term - start;
            if (_bytesReceived > kMaxBody) return ReplyStep::Failed;
            _response->Push(buf->PeekString(start, term - start, String("utf8")));
        }
        return ReplyStep::More;
    }
    // The chunk ended inside the head: keep the start of its last line at the front and receive the rest
    // after it.
    _headBytes += count;
    if (_headBytes > kMaxHead) return ReplyStep::Failed;
    int n = term - start;
    // A partial line that fills the whole receive buffer leaves no room for its rest. Example:
    // start 16000, term 16384 gives n 384, moved to 0..383, and the next receive lands at 384.
    if (n >= kReceiveBytes) return ReplyStep::Failed;
    if (start > 0) buf->CopyBytes(start, buf, 0, n);
    _receiveAt = n;
    return ReplyStep::More;
}

void HttpRequest::Fail() {
    // Clearing _response makes Finish leave _responseText empty, as Open set it.
    _status = -1;
    _response = nullptr;
    Finish();
}

// The socket's operations still pending hold the buffers they were given; the next request gets its own.
void HttpRequest::Expire() {
    DBG_FRAME("HttpRequest.Expire", this);
    // New buffers mean the old ones, still held by pending socket operations, are never touched
    // again by this object.
    _wbuf = new DataBuffer(kHeadBytes);
    _rbuf = new DataBuffer(kReceiveBytes);
    _header->Clear();
    _data = nullptr;
    _dataLength = 0;
    Fail();
}

void HttpRequest::UpdateAsyncEvents() {
    // Only an in-flight request with time left keeps watching; with no socket the request has
    // finished or was refused, and the registration is dropped.
    bool expired = _sock && std::chrono::steady_clock::now() >= _deadline;
    if (_sock && !expired) return;
    RemoveAsyncEventSource(this);  // first: the completion may send again and watch anew
    _watching = false;
    // Expire runs Fail and Finish, which close the socket and report the request to the receiver.
    if (expired) Expire();
    if (_refused) {
        _refused = false;
        _status = -1;
        _onComplete->OnHttpRequestComplete(this);
    }
}

void HttpRequest::Finish() {
    DBG_FRAME("HttpRequest.Finish", this);
    // Socket::Close only shuts the connection down; the socket releases its descriptor once its
    // queues are idle. Clearing _sock makes later completions from it count as stale.
    _sock->Close();
    _sock = nullptr;
    if (_response) _responseText = _response->Join(String());
    _onComplete->OnHttpRequestComplete(this);
}

}  // namespace plinth
