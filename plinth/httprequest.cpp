// The request head, the response head read line by line across receives, and the body.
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
    _header = new lumen::stack::StringStack;
    _header->Push(_req + String(" ") + _url->FullPath() + String(" HTTP/1.0"));
    _header->Push(String("Host: ") + _url->Domain());
}

void HttpRequest::Send() {
    DBG_FRAME("HttpRequest.Send", this);
    _sock = new Socket(String("stream"));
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

void HttpRequest::OnConnectComplete(bool connected, Socket*) {
    DBG_FRAME("HttpRequest.OnConnectComplete", this, connected);
    if (!connected) {
        Finish();
        return;
    }
    _header->Push(String());
    _header->Push(String());
    String head = _header->Join(String("\r\n"));
    _header->Clear();
    int n = _wbuf->PokeString(0, head, String("ascii"));
    _sock->SendAsync(_wbuf, 0, n < kHeadBytes ? n : kHeadBytes, this);
    ReceiveMore(_rbuf, 0);
}

void HttpRequest::OnSendComplete(DataBuffer*, int, int, Socket*) {
    if (_dataLength == 0) return;
    _sock->SendAsync(_data, 0, _dataLength, this);
    _dataLength = 0;
}

void HttpRequest::ReceiveMore(DataBuffer* buf, int from) {
    _receiveAt = from;
    _sock->ReceiveAsync(buf, from, kReceiveBytes - from, this);
}

void HttpRequest::OnReceiveComplete(DataBuffer* buf, int offset, int count, Socket*) {
    DBG_FRAME("HttpRequest.OnReceiveComplete", this, offset, count);
    if (count <= 0) {  // the server closed the connection (or the receive failed)
        Finish();
        return;
    }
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
            _header->Push(line);
            continue;
        }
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
    // The chunk ended inside a line: keep its start at the front and receive the rest after it.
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

void HttpRequest::Finish() {
    DBG_FRAME("HttpRequest.Finish", this);
    _sock->Close();
    if (_response) _responseText = _response->Join(String());
    _onComplete->OnHttpRequestComplete(this);
}

}  // namespace plinth
