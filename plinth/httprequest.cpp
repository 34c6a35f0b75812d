// The request head, the response head read line by line across receives, the body, and the timeout.
#include "plinth/httprequest.h"

namespace plinth {

HttpRequest::HttpRequest() : _wbuf(new DataBuffer(kHeadBytes)), _rbuf(new DataBuffer(kReceiveBytes)) {}

HttpRequest::HttpRequest(const String& req, const String& url, IOnHttpRequestComplete* onComplete) : HttpRequest() {
    Open(req, url, onComplete);
}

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
    _header = new lumen::stack::StringStack;
    _header->Push(_req + String(" ") + _url->FullPath() + String(" HTTP/1.0"));
    _header->Push(String("Host: ") + _url->Domain());
}

void HttpRequest::Send() {
    DBG_FRAME("HttpRequest.Send", this);
    _sock = new Socket(String("stream"));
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
    _data = new DataBuffer(3 * data.Length());
    _dataLength = _data->PokeString(0, data, encoding);
    if (mimeType.Length() > 0) _header->Push(String("Content-Type: ") + mimeType);
    _header->Push(String("Content-Length: ") + String(_dataLength));
    Send();
}

void HttpRequest::OnConnectComplete(bool connected, Socket* source) {
    DBG_FRAME("HttpRequest.OnConnectComplete", this, connected);
    if (source != _sock) return;
    if (!connected) return Finish();
    _header->Push(String());
    _header->Push(String());
    String head = _header->Join(String("\r\n"));
    _header->Clear();
    if (head.Length() > _wbuf->Length()) _wbuf = new DataBuffer(head.Length());
    int n = _wbuf->PokeString(0, head, String("ascii"));
    _sock->SendAsync(_wbuf, 0, n, this);
    ReceiveMore(_rbuf, 0);
}

void HttpRequest::OnSendComplete(DataBuffer*, int, int, Socket* source) {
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
    if (count < 0) return Fail();     // a reset or other error: what arrived may be cut anywhere
    if (count == 0) return Finish();  // the server closed the connection
    if (_response) {
        _bytesReceived += count;
        if (_bytesReceived > kMaxBody) return Fail();
        _response->Push(buf->PeekString(offset, count, String("utf8")));
        ReceiveMore(buf, 0);
        return;
    }
    int start = 0, term = offset + count;
    for (int i = offset; i < term;) {
        if (buf->PeekByte(i++) != '\n') continue;
        String line = buf->PeekString(start, i - start - 1, String("ascii")).Trim();
        start = i;
        if (line.Length() > 0) {
            if (_header->Length() == 0) _header->Push(line);  // only the status line is read
            continue;
        }
        if (_headBytes + (start - offset) > kMaxHead) return Fail();
        if (_header->Length() == 0) return Finish();
        Array<String> status = _header->Get(0).ToUpper().Split(String(" "));
        if (status.Length() < 3 || !status[0].StartsWith(String("HTTP/"))) return Finish();
        _status = status[1].ToInt();
        _response = new lumen::stack::StringStack;
        if (start < term) {
            _bytesReceived += term - start;
            if (_bytesReceived > kMaxBody) return Fail();
            _response->Push(buf->PeekString(start, term - start, String("utf8")));
        }
        ReceiveMore(buf, 0);
        return;
    }
    // The chunk ended inside the head: keep the start of its last line at the front and receive the rest
    // after it.
    _headBytes += count;
    if (_headBytes > kMaxHead) return Fail();
    int n = term - start;
    if (n >= kReceiveBytes) return Fail();
    if (start > 0) buf->CopyBytes(start, buf, 0, n);
    ReceiveMore(buf, n);
}

void HttpRequest::Fail() {
    _status = -1;
    _response = nullptr;
    Finish();
}

// The socket's operations still pending hold the buffers they were given; the next request gets its own.
void HttpRequest::Expire() {
    DBG_FRAME("HttpRequest.Expire", this);
    _wbuf = new DataBuffer(kHeadBytes);
    _rbuf = new DataBuffer(kReceiveBytes);
    _header->Clear();
    _data = nullptr;
    _dataLength = 0;
    Fail();
}

void HttpRequest::UpdateAsyncEvents() {
    bool expired = _sock && std::chrono::steady_clock::now() >= _deadline;
    if (_sock && !expired) return;
    RemoveAsyncEventSource(this);  // first: the completion may send again and watch anew
    _watching = false;
    if (expired) Expire();
}

void HttpRequest::Finish() {
    DBG_FRAME("HttpRequest.Finish", this);
    _sock->Close();
    _sock = nullptr;
    if (_response) _responseText = _response->Join(String());
    _onComplete->OnHttpRequestComplete(this);
}

}  // namespace plinth
