// Beast sessions. Each connection runs on its own strand; a submission waits on the board's writer
// thread, whose completion is posted back to that strand before the reply is written.
#include "server/httpserver.h"

#include <sys/resource.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "server/gzip.h"
#include "server/log.h"
#include "server/ratelimit.h"
#include "server/runs/intake.h"
#include "server/runs/proof.h"
#include "server/runs/rundesk.h"
#include "server/webpage.h"

namespace scores {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Descriptors kept free for everything but client connections: the database, its log files and the
// listener's connection, the event loop, the standard streams.
constexpr std::size_t kSpareFiles = 32;
// Pause before accepting again after a failed accept.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);
// Places per board on the front page, which shows every board. A single difficulty's page shows
// kBoardPagePlaces instead.
constexpr int kFrontPagePlaces = 10;
constexpr int kBoardPagePlaces = 100;
constexpr std::size_t kLeastGzipBytes = 256;  // smaller bodies go as they are: gzip would hardly shrink them
constexpr const char* kHtml = "text/html; charset=utf-8";
// The page has no script and no picture; its style is inline.
constexpr const char* kPagePolicy = "default-src 'none'; style-src 'unsafe-inline'";

// Open connections per client address.
class AddressCounts {
public:
    // A limit of 0 means no cap. operator[] creates the entry at 0 the first time an address is
    // seen. With a limit of 2, the third concurrent connection from one address is refused.
    bool TryAdd(const std::string& address, std::size_t limit) {
        std::lock_guard lock(mutex_);
        std::size_t& n = counts_[address];
        if (limit && n >= limit) return false;
        ++n;
        return true;
    }
    // Drops the entry when its count reaches 0, so the map holds only addresses with open
    // connections. An address with no entry is ignored.
    void Remove(const std::string& address) {
        std::lock_guard lock(mutex_);
        auto it = counts_.find(address);
        if (it != counts_.end() && --it->second == 0) counts_.erase(it);
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::size_t> counts_;
};

// State shared by every session and both acceptors, owned by ScoreServer::Impl. limiter is built
// from the moved-in options member, which works only because options is declared before it. Only
// connections (atomic) and perAddress (locked) are changed from several threads.
struct Shared {
    Shared(ServerOptions o, Scoreboard& b)
        : options(std::move(o)), board(b), metrics(b.GetMetrics()), limiter(options.rate, options.burst) {}
    // An exact string match of the peer address against the configured list.
    bool Trusted(const std::string& peer) const {
        const auto& proxies = options.trustedProxies;
        return std::find(proxies.begin(), proxies.end(), peer) != proxies.end();
    }
    ServerOptions options;
    Scoreboard& board;
    Metrics& metrics;
    RateLimiter limiter;
    // Set once in Start, before the first accept reads it.
    std::size_t cap = 0;
    std::atomic<std::size_t> connections{0};
    AddressCounts perAddress;
    // desk, pool and intake are created together in Start, and only when a runs database is
    // configured. intake keeps references to the desk and the pool.
    std::unique_ptr<RunDesk> desk;  // null: no run proofs here
    std::unique_ptr<VerifierPool> pool;
    std::unique_ptr<Intake> intake;
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The client a request counts against: the peer, or, when the peer is a trusted proxy, the last entry
// of X-Forwarded-For. Repeated header lines form one list, so the last entry is the last one of the
// last line: the one the proxy itself appended, whatever the client put before it.
std::string ClientOf(const Shared& shared, const std::string& peer, const http::fields& req) {
    if (!shared.Trusted(peer)) return peer;
    std::string_view last;
    for (const auto& field : req)
        if (beast::iequals(field.name_string(), "X-Forwarded-For")) last = field.value();
    auto comma = last.find_last_of(',');
    last = Trim(comma == std::string_view::npos ? last : last.substr(comma + 1));
    return last.empty() ? peer : std::string(last);
}

// Whether an Accept value names HTML, as a browser's does.
bool TakesHtml(std::string_view accept) {
    // Only the header's characters are lowercased, so "Text/HTML" matches the lowercase pattern.
    return std::ranges::search(accept, std::string_view("text/html"), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           }).size() > 0;
}

// Maps Beast's parse errors to the reason sent with the 400 answer. Anything unlisted becomes
// "malformed request".
std::string ParseErrorReason(const beast::error_code& ec) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
        return "request head too large";
    if (ec == http::error::body_limit) return "request body not allowed";
    if (ec == http::error::bad_version) return "unsupported HTTP version";
    if (ec == http::error::bad_transfer_encoding) return "Transfer-Encoding not allowed";
    return "malformed request";
}

// Each pending handler holds a shared_ptr to the session, so the session lives until its last
// handler ends. Control runs Read, ReadHead, then Handle or ReadProof, then an answer through
// Write. Write loops back to Read while keep-alive holds, otherwise it goes to Close.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, std::string peer, Shared& shared, bool admin)
        : stream_(std::move(socket)), shared_(shared), peer_(std::move(peer)), admin_(admin) {}
    // Undoes the two counts Admit took before creating this session.
    ~Session() {
        --shared_.connections;
        shared_.perAddress.Remove(peer_);
    }

    void Run() {
        // The socket was accepted onto its own strand, so dispatching there serialises this
        // session's handlers with every later one.
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
    }

private:
    // Waits for the first byte of a request (not long: a silent connection only takes room), then reads
    // the head, then the (empty) body.
    void Read() {
        // A fresh parser for each request, since a finished Beast parser is not reused.
        parser_.emplace();
        parser_->header_limit(kMaxRequestHead);
        // Bodies are bounded once the head is read: only a proof may have one.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        // Bytes already buffered, such as a pipelined next request, go straight to the head read
        // without the first-byte wait.
        if (buffer_.size() > 0) return ReadHead();
        stream_.expires_after(shared_.options.firstByteTimeout);
        // The read is bounded by kMaxRequestHead, which is also the flat buffer's maximum size.
        stream_.async_read_some(buffer_.prepare(kMaxRequestHead),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (ec) return self->Close();
                                    self->buffer_.commit(n);
                                    self->ReadHead();
                                });
    }

    void ReadHead() {
        // The longer timeout for the rest of the request, once the first byte has arrived.
        stream_.expires_after(shared_.options.timeout);
        http::async_read_header(
            stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) return self->OnReadError(ec);
                // started_ is the request's start time for the latency metric in Write.
                self->started_ = Clock::now();
                // Cleared so a refusal sent before Handle goes as plain, uncompressed text rather
                // than reusing the previous request's choice.
                self->htmlErrors_ = self->gzip_ = false;
                // A body of any coding could hide a second request: refuse and close.
                const auto& head = self->parser_->get();
                if (head.count(http::field::transfer_encoding))
                    return self->Answer(http::status::bad_request, "Transfer-Encoding not allowed", false);
                // The path is compared without its query string.
                if (head.method() == http::verb::post &&
                    head.target().substr(0, head.target().find('?')) == kRunsPath)
                    return self->ReadProof();
                // A Content-Length of 0 is allowed; only a non-empty body is refused.
                if (head.has_content_length() && self->parser_->content_length().value_or(0) > 0)
                    return self->Answer(http::status::bad_request, "request body not allowed", false);
                http::async_read(self->stream_, self->buffer_, *self->parser_,
                                 [self](beast::error_code ec, std::size_t) {
                                     if (ec) return self->OnReadError(ec);
                                     self->Handle(self->parser_->get());
                                 });
            });
    }

    // A request that breaks the protocol gets its reason; a connection that closed, broke off in the
    // middle of a request or idled past the timeout just ends.
    void OnReadError(beast::error_code ec) {
        // Only Beast's HTTP-category errors count as protocol errors, apart from end_of_stream and
        // partial_message. Network errors and timeouts carry other categories and just close the
        // connection. For example, bad_version gets a 400, while an idle timeout gets a close.
        bool protocolError = ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
                             ec != http::error::end_of_stream && ec != http::error::partial_message;
        if (!protocolError) return Close();
        started_ = Clock::now();
        // keepAlive false, so the connection closes after the answer.
        Answer(http::status::bad_request, ParseErrorReason(ec), false);
    }

    // A proof's body is read whole (bounded) before it is looked at.
    void ReadProof() {
        const auto& head = parser_->get();
        // Set here because Handle, which normally sets them, never runs for a proof.
        keepAlive_ = head.keep_alive();
        version_ = head.version();
        if (!shared_.desk) return Answer(http::status::not_found, "run proofs are not kept here", false);
        auto length = parser_->content_length();
        if (!length) return Answer(http::status::length_required, "Content-Length required", false);
        // Refused on the declared length before any body byte is read.
        if (*length > proof::kMaxBytes)
            return Answer(http::status::payload_too_large, "proof larger than 4 MiB", false);
        // The header already parsed moves into a parser with a string body. The now-empty parser_
        // is replaced on the next Read.
        proofParser_.emplace(std::move(*parser_));
        proofParser_->body_limit(proof::kMaxBytes);
        http::async_read(stream_, buffer_, *proofParser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->OnReadError(ec);
                             self->HandleProof();
                         });
    }

    void HandleProof() {
        auto& req = proofParser_->get();
        // The body is moved into the intake. Its callback can run on another thread, so the answer
        // is posted back to this session's strand.
        shared_.intake->Take(std::move(req.body()), ClientOf(shared_, peer_, req),
                             [self = shared_from_this()](IntakeAnswer answer) {
                                 net::post(self->stream_.get_executor(),
                                           [self, answer = std::move(answer)] { self->AnswerProof(answer); });
                             });
    }

    void AnswerProof(const IntakeAnswer& answer) {
        // An accepted proof gets 202 with its id on one line. Other refusals go through Refuse.
        if (answer.refusal == Refusal::None)
            return Write(http::status::accepted, std::to_string(answer.id) + "\n", keepAlive_);
        if (answer.refusal == Refusal::Malformed) return Answer(http::status::bad_request, answer.reason);
        Refuse(answer.refusal);
    }

    // The boards' page: all three, or one difficulty at more length.
    void Page(int only) {
        if (!shared_.desk) return Answer(http::status::not_found, "no such path");
        bool verifiedOnly = shared_.options.boards == BoardSource::Verified;
        // The game set is copied into the task, so the desk thread does not read the board's
        // limits.
        std::set<int> games = shared_.board.GetLimits().games;
        bool posted =
            shared_.desk->Post([self = shared_from_this(), only, verifiedOnly, games](RunStore& store) {
                std::vector<PageBoard> boards;
                bool ok = true;
                // `only` of 0 means every difficulty. The first failed read clears ok, which ends
                // the inner loop for every later game too. For example, with two games the front
                // page reads six boards of 10 places.
                for (int game : games)
                    for (int t = 1; t <= kGameTypes && ok; ++t) {
                        if (only && t != only) continue;
                        auto rows =
                            store.Board(game, t, only ? kBoardPagePlaces : kFrontPagePlaces, verifiedOnly);
                        ok = static_cast<bool>(rows);
                        if (ok)
                            boards.push_back(PageBoard{game, t, std::move(*rows)});
                        else
                            LogThrottled("page", "cannot read the boards for the page: " + rows.Error());
                    }
                const std::string& link = self->shared_.options.gameLink;
                // On failure no page is rendered and the strand answers with the storage refusal
                // instead.
                std::string html = ok ? RenderPage(boards, verifiedOnly, games.size(), link) : "";
                net::post(self->stream_.get_executor(), [self, ok, html = std::move(html)]() mutable {
                    if (!ok) return self->Refuse(Refusal::Storage);
                    self->WritePage(http::status::ok, std::move(html), self->keepAlive_);
                });
            });
        // Post returning false means the desk took no task, which is answered as busy.
        if (!posted) Refuse(Refusal::Busy);
    }

    // A verified run's proof, as it was sent.
    void Download(std::string_view idText) {
        // The id must be an entire positive decimal. For example, "12a", "0" and "-3" all get 404.
        int64_t id = 0;
        auto [end, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
        if (!shared_.desk || ec != std::errc() || end != idText.data() + idText.size() || id <= 0)
            return Answer(http::status::not_found, "no such run");
        bool posted = shared_.desk->Post([self = shared_from_this(), id](RunStore& store) {
            // Two layers: a failed result means storage failed, and an empty inner value means
            // there is no such verified run.
            auto proof = store.Proof(id, true);
            if (!proof) LogThrottled("download", "cannot read a run proof: " + proof.Error());
            net::post(self->stream_.get_executor(), [self, id, proof = std::move(proof)]() mutable {
                if (!proof) return self->Refuse(Refusal::Storage);
                if (!*proof)
                    return self->Answer(http::status::not_found, "no verified run " + std::to_string(id));
                // Sent as an attachment named after the id, compressed when the client takes gzip.
                self->Write(http::status::ok, std::move(**proof), self->keepAlive_,
                            "text/plain; charset=utf-8",
                            {{"Content-Disposition",
                              "attachment; filename=\"cratecrawl-run-" + std::to_string(id) + ".txt\""}},
                            true);
            });
        });
        if (!posted) Refuse(Refusal::Busy);
    }

    void Handle(const http::request<http::empty_body>& req) {
        keepAlive_ = req.keep_alive();
        version_ = req.version();
        std::string_view target = req.target();
        std::size_t q = target.find('?');
        std::string_view path = target.substr(0, q);
        // A browser's request (any path but the game's and the operator's) is refused with a page when it
        // takes HTML; pages and downloads go compressed to a client that takes gzip. The game's requests,
        // the busiest, read neither header.
        bool gameOrOperator = admin_ || path == kScoresPath || path == kHealthPath || path == kMetricsPath;
        // Both flags stay false for the game's and the operator's paths, so those replies are
        // plain and never gzipped.
        htmlErrors_ = !gameOrOperator && TakesHtml(req[http::field::accept]);
        gzip_ = !gameOrOperator && AcceptsGzip(req[http::field::accept_encoding]);
        // The limit applies to every request that reaches here, whatever its method or path. A
        // refused score submission is also counted in the submission metrics.
        if (!shared_.limiter.Allow(ClientOf(shared_, peer_, req))) {
            if (path == kScoresPath) shared_.metrics.Submission(Refusal::Rate);
            return Refuse(Refusal::Rate);
        }
        if (req.method() != http::verb::get)
            return Answer(http::status::method_not_allowed, "only GET is served");
        // With an admin port, the state of the server is told there and only there.
        bool operatorPaths = admin_ || shared_.options.adminPort == 0;
        // With a query string these paths do not match here and fall through to the checks below.
        if (path == kHealthPath && q == std::string_view::npos && operatorPaths) return Health();
        if (path == kMetricsPath && q == std::string_view::npos && operatorPaths)
            return Write(http::status::ok, shared_.metrics.Text(shared_.connections), keepAlive_,
                         "text/plain; version=0.0.4; charset=utf-8");
        // The admin port answers nothing but the two operator paths.
        if (admin_) return Answer(http::status::not_found, "no such path");
        constexpr std::string_view kBoardsPrefix = "/boards/";
        if (path == "/robots.txt") return Write(http::status::ok, std::string(RobotsText()), keepAlive_);
        if (path == "/") return Page(0);
        if (path.starts_with(kBoardsPrefix)) {
            // PageDifficulty gives 0 for a name it does not know, which gets a 404.
            int only = PageDifficulty(path.substr(kBoardsPrefix.size()));
            if (only) return Page(only);
            return Answer(http::status::not_found, "no such board (easy, normal or hard)");
        }
        // The run id is what follows the runs path and a slash.
        if (path.starts_with(std::string(kRunsPath) + "/"))
            return Download(path.substr(kRunsPath.size() + 1));
        if (path != kScoresPath) return Answer(http::status::not_found, "no such path");
        if (q == std::string_view::npos) return Answer(http::status::bad_request, "missing parameter Game");
        ScoreQuery query;
        Submission submission;
        std::string reason;
        // Either step fills `reason` on failure. That reason becomes the 400 body and the request
        // counts as malformed.
        if (!ParseScoreQuery(target.substr(q + 1), query, reason) ||
            !DecodeSubmission(query, shared_.options.keyword, submission, reason)) {
            shared_.metrics.Submission(Refusal::Malformed);
            return Answer(http::status::bad_request, reason);
        }
        // A special submission is answered at once with the game's current reply, without going to
        // the writer thread. An unknown game is refused.
        if (submission.special != 0) {
            if (!shared_.board.GetLimits().games.contains(submission.game)) return Refuse(Refusal::Game);
            return Reply(shared_.board.Reply(submission.game));
        }
        // Queued for the board's writer thread. Its outcome is posted back to the strand, where
        // the metric is recorded and the reply written.
        bool queued = shared_.board.Submit(std::move(submission), ClientOf(shared_, peer_, req),
                                           [self = shared_from_this()](Scoreboard::Outcome outcome) {
                                               net::post(self->stream_.get_executor(), [self, outcome] {
                                                   self->shared_.metrics.Submission(outcome.refusal);
                                                   if (outcome.refusal != Refusal::None)
                                                       return self->Refuse(outcome.refusal);
                                                   self->Reply(outcome.reply);
                                               });
                                           });
        // The writer's queue refused the submission; it is counted and answered as busy.
        if (!queued) {
            shared_.metrics.Submission(Refusal::Busy);
            Refuse(Refusal::Busy);
        }
    }

    void Health() {
        // The callback may run on another thread, so it posts to the strand. The verifier pool is
        // checked only after storage answers.
        shared_.board.CheckHealth([self = shared_from_this()](bool ok) {
            net::post(self->stream_.get_executor(), [self, ok] {
                if (!ok) return self->Answer(http::status::service_unavailable, "storage does not answer");
                if (self->shared_.pool)
                    if (auto healthy = self->shared_.pool->Healthy(); !healthy)
                        return self->Answer(http::status::service_unavailable, healthy.Error());
                self->Answer(http::status::ok, "ok");
            });
        });
    }

    void Reply(const std::shared_ptr<const std::string>& reply) {
        // A null reply means the board has nothing to send, which is answered as a storage
        // refusal.
        if (!reply) return Refuse(Refusal::Storage);
        Write(http::status::ok, *reply, keepAlive_);
    }

    void Refuse(Refusal refusal) {
        Answer(static_cast<http::status>(RefusalStatus(refusal)), std::string(RefusalText(refusal)));
    }

    // The keepAlive argument can only turn keep-alive off; it never keeps a connection the client
    // asked to close.
    void Answer(http::status status, const std::string& reason, bool keepAlive = true) {
        if (htmlErrors_)
            return WritePage(status, RenderErrorPage(http::obsolete_reason(status), reason),
                             keepAlive && keepAlive_);
        Write(status, reason + "\n", keepAlive && keepAlive_);
    }

    void WritePage(http::status status, std::string html, bool keepAlive) {
        // Pages carry the content policy and may be compressed.
        Write(status, std::move(html), keepAlive, kHtml, {{"Content-Security-Policy", kPagePolicy}}, true);
    }

    // `compressible`: a page or a download, which goes gzipped to a client that takes it.
    void Write(http::status status, std::string body, bool keepAlive,
               const char* contentType = "text/plain; charset=us-ascii",
               std::vector<std::pair<std::string, std::string>> extra = {}, bool compressible = false) {
        if (compressible) {
            // Vary is added even when the body goes plain, because the reply depends on
            // Accept-Encoding. For example, a 100-byte page goes uncompressed to a gzip client but
            // still carries Vary.
            extra.push_back({"Vary", "Accept-Encoding"});
            std::optional<std::string> zipped;
            // If Gzip fails, the body stays as it was and no Content-Encoding is set.
            if (gzip_ && body.size() >= kLeastGzipBytes && (zipped = Gzip(body))) {
                body = std::move(*zipped);
                extra.push_back({"Content-Encoding", "gzip"});
            }
        }
        // Every answer records its status and the seconds since started_.
        shared_.metrics.Request(static_cast<int>(status),
                                std::chrono::duration<double>(Clock::now() - started_).count());
        // response_ is a member so it outlives async_write. It is reset because earlier requests
        // on the connection reuse it.
        response_ = {};
        response_.result(status);
        response_.version(version_);
        response_.set(http::field::content_type, contentType);
        if (status == http::status::method_not_allowed) response_.set(http::field::allow, "GET");
        response_.set("X-Content-Type-Options", "nosniff");
        for (auto& [field, value] : extra) response_.set(field, value);
        response_.body() = std::move(body);
        response_.keep_alive(keepAlive);
        // Sets Content-Length from the final, possibly compressed body.
        response_.prepare_payload();
        stream_.expires_after(shared_.options.timeout);
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            // The response's own keep-alive decides between the next Read and Close.
            if (ec || !self->response_.keep_alive()) return self->Close();
            self->Read();
        });
    }

    void Close() {
        beast::error_code ignored;
        // Shuts down sending first, then closes. Errors from either step are ignored.
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    Shared& shared_;
    const std::string peer_;
    const bool admin_;  // came in on the admin port, which serves only /healthz and /metrics
    beast::flat_buffer buffer_{kMaxRequestHead};
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::optional<http::request_parser<http::string_body>> proofParser_;
    http::response<http::string_body> response_;
    Clock::time_point started_;
    bool keepAlive_ = false;
    // 11 means HTTP/1.1 until a request sets it.
    unsigned version_ = 11;
    bool htmlErrors_ = false;  // this request's refusals are pages
    bool gzip_ = false;        // this request's client takes gzip
};

// Descriptors the process may still open, by its soft limit and what is open now.
std::size_t FreeFiles() {
    // SIZE_MAX when there is no soft limit or it cannot be read. Otherwise it is the soft limit
    // minus the entries in /proc/self/fd, never below 0. For example, a limit of 1024 with 40 open
    // gives 984. If the directory cannot be read, the open count is 0.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    std::error_code ec;
    auto open = std::distance(std::filesystem::directory_iterator("/proc/self/fd", ec), {});
    return files.rlim_cur > static_cast<rlim_t>(open) ? files.rlim_cur - open : 0;
}

}  // namespace

// Raises the soft limit to the hard limit. A failure leaves the limit as it was, and nothing
// reports it.
void RaiseFileLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
}

struct ScoreServer::Impl {
    // Both acceptors and the backoff timer share one strand, so Stop's posted close runs
    // serialised with the accept handlers. The io_context's concurrency hint is the same thread
    // count that Start launches.
    Impl(ServerOptions options, Scoreboard& board)
        : shared(std::move(options), board),
          ioc(std::max(1, shared.options.threads)),
          acceptor(net::make_strand(ioc)),
          adminAcceptor(acceptor.get_executor()),
          backoff(acceptor.get_executor()) {}

    // Each accepted socket gets its own strand for its session, and the accept is re-armed after
    // every connection. An aborted or closed acceptor ends the loop. Any other error retries after
    // kAcceptBackoff.
    void Accept(tcp::acceptor& acceptor) {
        acceptor.async_accept(net::make_strand(ioc),
                              [this, &acceptor](beast::error_code ec, tcp::socket socket) {
                                  if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
                                  if (ec) {
                                      // Out of descriptors, most likely: retrying at once would only spin.
                                      shared.metrics.AcceptError();
                                      backoff.expires_after(kAcceptBackoff);
                                      backoff.async_wait([this, &acceptor](beast::error_code ec) {
                                          if (!ec && acceptor.is_open()) Accept(acceptor);
                                      });
                                      return;
                                  }
                                  // Which acceptor took the socket decides whether the session is
                                  // an admin session.
                                  Admit(std::move(socket), &acceptor == &adminAcceptor);
                                  Accept(acceptor);
                              });
    }

    // Turns away what is over the caps by closing at once, without an answer.
    void Admit(tcp::socket socket, bool admin) {
        beast::error_code ec;
        auto endpoint = socket.remote_endpoint(ec);
        // An unreadable remote endpoint gives an empty peer, and all such connections share one
        // per-address count.
        std::string peer = ec ? "" : endpoint.address().to_string();
        if (shared.connections.load() >= shared.cap ||
            !shared.perAddress.TryAdd(peer,
                                      shared.Trusted(peer) ? 0 : shared.options.maxConnectionsPerAddress)) {
            socket.close(ec);
            return;
        }
        // Paired with the decrement in the Session destructor.
        ++shared.connections;
        std::make_shared<Session>(std::move(socket), std::move(peer), shared, admin)->Run();
    }

    Shared shared;
    net::io_context ioc;
    tcp::acceptor acceptor;
    tcp::acceptor adminAcceptor;  // open only with an admin port
    net::steady_timer backoff;
    std::vector<std::thread> threads;
    std::mutex signalMutex;
    std::condition_variable signalled;
    bool gotSignal = false;
    bool stopped = false;
};

ScoreServer::ScoreServer(ServerOptions options, Scoreboard& board)
    : impl_(std::make_unique<Impl>(std::move(options), board)) {}

ScoreServer::~ScoreServer() { Stop(); }

namespace {

// Each step runs only if the previous one succeeded, and the first error becomes the message.
// reuse_address lets a restarted server bind while old connections linger in TIME_WAIT.
bool Listen(tcp::acceptor& acceptor, const std::string& host, unsigned short port, std::string& error) {
    beast::error_code ec;
    auto address = net::ip::make_address(host, ec);
    if (ec) {
        error = "bad address " + host;
        return false;
    }
    tcp::endpoint endpoint(address, port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
    return !ec;
}

}  // namespace

// Order matters: both ports are bound, then the run-proof parts are built, then the connection cap
// is set before the first accept, and only then do the threads run the io_context. Any failure
// returns false before a thread starts.
bool ScoreServer::Start(std::string& error) {
    const ServerOptions& options = impl_->shared.options;
    if (!Listen(impl_->acceptor, options.address, options.port, error)) return false;
    if (options.adminPort != 0 &&
        !Listen(impl_->adminAcceptor, options.adminAddress, options.adminPort, error))
        return false;
    auto& shared = impl_->shared;
    if (!shared.options.runsDb.empty()) {
        auto store = RunStore::Open(shared.options.runsDb);
        if (!store) {
            error = store.Error();
            return false;
        }
        shared.desk = std::make_unique<RunDesk>(std::move(*store));
        shared.pool =
            std::make_unique<VerifierPool>(shared.options.runsDb, shared.options.verify, shared.metrics);
        if (auto started = shared.pool->Start(); !started) {
            error = started.Error();
            return false;
        }
        shared.intake =
            std::make_unique<Intake>(shared.limiter, shared.board, *shared.desk, shared.pool.get());
    }
    std::size_t free = FreeFiles();
    // The cap is the configured maximum, but no more than the free descriptors less kSpareFiles,
    // and at least 1. For example, a maximum of 10000 with 1000 free gives 968, and 20 free gives
    // 1.
    impl_->shared.cap =
        std::min(impl_->shared.options.maxConnections, free > kSpareFiles ? free - kSpareFiles : 1);
    impl_->Accept(impl_->acceptor);
    if (impl_->adminAcceptor.is_open()) impl_->Accept(impl_->adminAcceptor);
    for (int i = 0; i < std::max(1, impl_->shared.options.threads); ++i)
        impl_->threads.emplace_back([this] { impl_->ioc.run(); });
    return true;
}

unsigned short ScoreServer::Port() const {
    beast::error_code ec;
    auto endpoint = impl_->acceptor.local_endpoint(ec);
    // The port actually bound, which differs from the option when the option was 0. Gives 0 when
    // it cannot be read.
    return ec ? 0 : endpoint.port();
}

void ScoreServer::WaitForSignal() {
    // The handler runs on an io_context thread, so the wait returns only after Start has launched
    // threads. The call blocks until SIGINT or SIGTERM arrives.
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
    // Makes a second call, such as the destructor's after an explicit Stop, do nothing.
    if (impl_->stopped) return;
    impl_->stopped = true;
    // Posted onto the acceptors' strand, so the close is serialised with pending accept handlers
    // and backoff waits.
    net::post(impl_->acceptor.get_executor(), [this] {
        beast::error_code ignored;
        impl_->acceptor.close(ignored);
        impl_->adminAcceptor.close(ignored);
        impl_->backoff.cancel();
    });
    if (impl_->shared.pool) impl_->shared.pool->Stop();
    if (impl_->shared.desk) impl_->shared.desk->Stop();
    impl_->shared.board.Stop();
    // Stopping the io_context abandons any handlers still queued. The joins then wait for every
    // thread Start created, and there are none if Start never ran.
    impl_->ioc.stop();
    for (auto& t : impl_->threads) t.join();
}

}  // namespace scores
