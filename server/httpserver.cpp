// Beast sessions. Each connection runs on its own strand; a submission waits on the board's writer
// thread, whose completion is posted back to that strand before the reply is written.
#include "server/httpserver.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "server/ratelimit.h"

namespace scores {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr std::size_t kMaxForwardedFor = 256;

struct Shared {
    Shared(ServerOptions o, Scoreboard& b)
        : options(std::move(o)), board(b), limiter(options.rate, options.burst) {}
    ServerOptions options;
    Scoreboard& board;
    RateLimiter limiter;
    std::atomic<std::size_t> connections{0};
};

// The client a request counts against: the peer, or the last X-Forwarded-For entry when the peer is a
// trusted proxy (that entry is the one the proxy itself added).
std::string ClientOf(const Shared& shared, const std::string& peer,
                     const http::request<http::empty_body>& req) {
    const auto& proxies = shared.options.trustedProxies;
    if (std::find(proxies.begin(), proxies.end(), peer) == proxies.end()) return peer;
    auto it = req.find("X-Forwarded-For");
    if (it == req.end() || it->value().size() > kMaxForwardedFor) return peer;
    std::string_view list = it->value();
    std::string_view last =
        list.substr(list.find_last_of(',') == std::string_view::npos ? 0 : list.find_last_of(',') + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    return last.empty() ? peer : std::string(last);
}

std::string ParseErrorReason(const beast::error_code& ec) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
        return "request head too large";
    if (ec == http::error::body_limit) return "request body not allowed";
    if (ec == http::error::bad_version) return "unsupported HTTP version";
    return "malformed request";
}

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, Shared& shared) : stream_(std::move(socket)), shared_(shared) {
        ++shared_.connections;
        beast::error_code ec;
        auto endpoint = stream_.socket().remote_endpoint(ec);
        peer_ = ec ? "" : endpoint.address().to_string();
    }
    ~Session() { --shared_.connections; }

    void Run() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
    }

private:
    void Read() {
        parser_.emplace();
        parser_->header_limit(kMaxRequestHead);
        parser_->body_limit(0);
        stream_.expires_after(shared_.options.timeout);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (!ec) return Handle(parser_->get());
        // A request that breaks the protocol gets its reason; a connection that closed, broke off in the
        // middle of a request or idled past the timeout just ends.
        bool protocolError = ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
                             ec != http::error::end_of_stream && ec != http::error::partial_message;
        if (protocolError) return Answer(http::status::bad_request, ParseErrorReason(ec), false);
        Close();
    }

    void Handle(const http::request<http::empty_body>& req) {
        keepAlive_ = req.keep_alive();
        version_ = req.version();
        if (!shared_.limiter.Allow(ClientOf(shared_, peer_, req)))
            return Answer(http::status::too_many_requests, "too many requests, slow down");
        if (req.method() != http::verb::get)
            return Answer(http::status::method_not_allowed, "only GET is served");
        std::string_view target = req.target();
        std::size_t q = target.find('?');
        if (target.substr(0, q) != kScoresPath) return Answer(http::status::not_found, "no such path");
        if (q == std::string_view::npos) return Answer(http::status::bad_request, "missing parameter Game");
        ScoreQuery query;
        Submission submission;
        std::string reason;
        if (!ParseScoreQuery(target.substr(q + 1), query, reason) ||
            !DecodeSubmission(query, shared_.options.keyword, submission, reason))
            return Answer(http::status::bad_request, reason);
        if (submission.special != 0) return Reply(shared_.board.Reply(submission.game));
        bool queued = shared_.board.Submit(std::move(submission), [self = shared_from_this()](auto reply) {
            net::post(self->stream_.get_executor(), [self, reply] { self->Reply(reply); });
        });
        if (!queued) Answer(http::status::service_unavailable, "server busy, try later");
    }

    void Reply(const std::shared_ptr<const std::string>& reply) {
        if (!reply) return Answer(http::status::service_unavailable, "scores cannot be stored right now");
        Write(http::status::ok, *reply, keepAlive_);
    }

    void Answer(http::status status, const std::string& reason, bool keepAlive = true) {
        Write(status, reason + "\n", keepAlive && keepAlive_);
    }

    void Write(http::status status, std::string body, bool keepAlive) {
        response_ = {};
        response_.result(status);
        response_.version(version_);
        response_.set(http::field::content_type, "text/plain; charset=us-ascii");
        if (status == http::status::method_not_allowed) response_.set(http::field::allow, "GET");
        response_.body() = std::move(body);
        response_.keep_alive(keepAlive);
        response_.prepare_payload();
        stream_.expires_after(shared_.options.timeout);
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec || !self->response_.keep_alive()) return self->Close();
            self->Read();
        });
    }

    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    Shared& shared_;
    std::string peer_;
    beast::flat_buffer buffer_{kMaxRequestHead};
    std::optional<http::request_parser<http::empty_body>> parser_;
    http::response<http::string_body> response_;
    bool keepAlive_ = false;
    unsigned version_ = 11;
};

}  // namespace

struct ScoreServer::Impl {
    Impl(ServerOptions options, Scoreboard& board)
        : shared(std::move(options), board),
          ioc(std::max(1, shared.options.threads)),
          acceptor(net::make_strand(ioc)) {}

    void Accept() {
        acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
            if (!ec) {
                if (shared.connections.load() >= shared.options.maxConnections) {
                    beast::error_code ignored;
                    socket.close(ignored);
                } else {
                    std::make_shared<Session>(std::move(socket), shared)->Run();
                }
            }
            Accept();
        });
    }

    Shared shared;
    net::io_context ioc;
    tcp::acceptor acceptor;
    std::vector<std::thread> threads;
    std::mutex signalMutex;
    std::condition_variable signalled;
    bool gotSignal = false;
    bool stopped = false;
};

ScoreServer::ScoreServer(ServerOptions options, Scoreboard& board)
    : impl_(std::make_unique<Impl>(std::move(options), board)) {}

ScoreServer::~ScoreServer() { Stop(); }

bool ScoreServer::Start(std::string& error) {
    beast::error_code ec;
    auto address = net::ip::make_address(impl_->shared.options.address, ec);
    if (ec) {
        error = "bad address " + impl_->shared.options.address;
        return false;
    }
    tcp::endpoint endpoint(address, impl_->shared.options.port);
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + impl_->shared.options.address + ":" +
                std::to_string(impl_->shared.options.port) + ": " + ec.message();
        return false;
    }
    impl_->Accept();
    for (int i = 0; i < std::max(1, impl_->shared.options.threads); ++i)
        impl_->threads.emplace_back([this] { impl_->ioc.run(); });
    return true;
}

unsigned short ScoreServer::Port() const {
    beast::error_code ec;
    auto endpoint = impl_->acceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

void ScoreServer::WaitForSignal() {
    net::signal_set signals(impl_->ioc, SIGINT, SIGTERM);
    signals.async_wait([this](beast::error_code, int) {
        std::lock_guard lock(impl_->signalMutex);
        impl_->gotSignal = true;
        impl_->signalled.notify_all();
    });
    std::unique_lock lock(impl_->signalMutex);
    impl_->signalled.wait(lock, [this] { return impl_->gotSignal; });
}

void ScoreServer::Stop() {
    if (impl_->stopped) return;
    impl_->stopped = true;
    net::post(impl_->acceptor.get_executor(), [this] {
        beast::error_code ignored;
        impl_->acceptor.close(ignored);
    });
    impl_->shared.board.Stop();
    impl_->ioc.stop();
    for (auto& t : impl_->threads) t.join();
}

}  // namespace scores
