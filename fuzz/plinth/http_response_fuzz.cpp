// Any bytes as an HTTP reply, cut into receives of any sizes (the first two bytes of each chunk give its
// length), fed straight to the reply reader with no socket: the reader ends the reply at most once, keeps
// within its buffer, and never counts more body than arrived.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/flags.h"
#include "plinth/httprequest.h"

namespace {

class Done : public Object, public plinth::IOnHttpRequestComplete {
public:
    void OnHttpRequestComplete(plinth::HttpRequest*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzDefaultFlags(argc, argv, {"-detect_leaks=0", "-max_len=65536"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Step = plinth::HttpRequest::ReplyStep;
    static Global<Ref<Done>> done(new Done);
    auto* request = new plinth::HttpRequest(String("GET"), String("http://h/"), done);
    int received = 0;
    Step step = Step::More;
    for (size_t i = 0; i + 2 <= size && step == Step::More;) {
        size_t n = (size_t(data[i]) << 8 | data[i + 1]) % (plinth::HttpRequest::kReceiveBytes + 1);
        i += 2;
        n = std::min({n, size - i, size_t(plinth::HttpRequest::kReceiveBytes - request->_receiveAt)});
        std::memcpy(request->_rbuf->WritePointer(request->_receiveAt), data + i, n);
        i += n;
        received += static_cast<int>(n);
        if (n == 0) break;  // a receive of nothing is the end of the stream
        step = request->ReadReply(request->_rbuf, request->_receiveAt, static_cast<int>(n));
        if (request->_receiveAt < 0 || request->_receiveAt >= plinth::HttpRequest::kReceiveBytes)
            std::abort();
    }
    if (step == Step::More) step = request->ReadReply(request->_rbuf, request->_receiveAt, 0);
    if (step == Step::More || request->BytesReceived() > received) std::abort();
    gc_collect();
    return 0;
}
