// Any bytes as an HTTP reply, cut into receives of any sizes (each input byte below 32 ends a chunk of
// that many following bytes): the request completes at most once, and never with more body than arrived.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plinth/httprequest.h"

namespace {

class Done : public Object, public plinth::IOnHttpRequestComplete {
public:
    void OnHttpRequestComplete(plinth::HttpRequest*) override { ++calls; }
    int calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Global<Ref<plinth::Socket>> unconnected(new plinth::Socket(String("stream")));  // receives go nowhere
    auto* done = new Done;
    auto* request = new plinth::HttpRequest(String("GET"), String("http://h/"), done);
    request->_sock = unconnected;
    int received = 0;
    for (size_t i = 0; i < size && done->calls == 0;) {
        size_t n = data[i++] % 64;
        if (n > size - i) n = size - i;
        int room = plinth::HttpRequest::kReceiveBytes - request->_receiveAt;
        if (static_cast<int>(n) > room) n = static_cast<size_t>(room);
        std::memcpy(request->_rbuf->WritePointer(request->_receiveAt), data + i, n);
        i += n;
        received += static_cast<int>(n);
        request->OnReceiveComplete(request->_rbuf, request->_receiveAt, static_cast<int>(n), unconnected);
    }
    if (done->calls == 0) request->OnReceiveComplete(request->_rbuf, request->_receiveAt, 0, unconnected);
    if (done->calls != 1 || request->BytesReceived() > received) std::abort();
    gc_collect();
    return 0;
}
