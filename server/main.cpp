// cratecrawl-scores: the online score board of Crate Crawl.
//   cratecrawl-scores [OPTION VALUE]...    serve (kOptions lists the options; --help prints them)
//   cratecrawl-scores admin [--db URL] ... the operator's commands on the same database (admin.h)
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/admin.h"
#include "server/httpserver.h"

namespace {

constexpr const char* kUsage =
    "usage: cratecrawl-scores [OPTION VALUE]...\n"
    "       cratecrawl-scores admin [--db URL] list|hide|show|delete|runs ...\n"
    "       cratecrawl-scores --help | --version\n";

// The serving options, one row each: --help prints them and the manual page is made from that output.
struct Option {
    const char* flag;
    const char* value;
    const char* help;  // lines of at most 74 characters, separated by newlines
};

constexpr Option kOptions[] = {
    {"--address", "ADDRESS", "listen on this IPv4 or IPv6 address (default 127.0.0.1)"},
    {"--port", "PORT", "listen on this port (default 8545; 0 picks a free one)"},
    {"--admin-address", "ADDRESS", "serve /healthz and /metrics on this address (default 127.0.0.1)"},
    {"--admin-port", "PORT",
     "serve /healthz and /metrics on this port, and no longer on the main one\n"
     "(default 0: on the main port)"},
    {"--db", "URL",
     "the boards' database: sqlite:PATH or postgresql://... (default sqlite:scores.db\n"
     "in $STATE_DIRECTORY when systemd sets it, else sqlite:cratecrawl-scores.db)"},
    {"--keyword", "TEXT", "the key the game scrambles its submissions with (default the game's own)"},
    {"--threads", "N", "threads serving HTTP (default 2)"},
    {"--rate", "N", "requests a second one client may keep sending (default 2; 0: no limit)"},
    {"--burst", "N", "requests one client may send at once (default 20)"},
    {"--trusted-proxy", "ADDRESS",
     "a proxy in front of the server whose X-Forwarded-For names the client;\nmay be repeated"},
    {"--max-connections", "N", "open connections in all (default 4096, fewer if descriptors run short)"},
    {"--max-connections-per-address", "N", "open connections per client address (default 64; 0: no limit)"},
    {"--timeout", "SECONDS", "to read a request and write its reply (default 10)"},
    {"--first-byte-timeout", "SECONDS", "to wait for the first byte of each request (default 2)"},
    {"--games", "N[,N...]", "the game numbers whose scores are kept (default 545)"},
    {"--max-score", "N[,N,N]", "the highest score accepted, for all difficulties or each (default 1000000)"},
    {"--new-ids-per-day", "N",
     "new player ids one client address may bring in a day\n(default 20; 0: no limit)"},
    {"--renames-per-day", "N",
     "name changes one client address may make in a day\n(default 20; 0: no limit)"},
    {"--boards", "all|verified",
     "what the boards show: every accepted score, or verified runs only\n(default all)"},
    {"--verifiers", "N", "run proofs verified at once (default 1; 0: proofs are kept and wait)"},
    {"--verifier", "PATH", "the proof verifier (default cratecrawl-verify beside the server)"},
    {"--verify-seconds", "N", "CPU seconds one verification may take, 1 to 3600 (default 120)"},
    {"--verify-memory", "MIB", "memory one verification may take, at least 16 (default 1024)"},
    {"--verify-busy-share", "S",
     "the share of one core, 0 to 1, each verifier keeps while the machine has\nno CPU time to spare "
     "(default 0.05; 1: it never waits for spare time)"},
};

// Under systemd the state directory holds the boards, whatever the working directory is.
std::string DefaultDatabase() {
    const char* state = std::getenv("STATE_DIRECTORY");  // a colon-separated list: the first one
    if (!state || !*state) return "sqlite:cratecrawl-scores.db";
    std::string_view first(state);
    return "sqlite:" + std::string(first.substr(0, first.find(':'))) + "/scores.db";
}

void PrintHelp() {
    std::printf("%s", kUsage);
    std::printf(
        "Serves the online score boards of Crate Crawl: the game's score submissions and\n"
        "boards, run proofs, a web page of the boards, /healthz and /metrics. It runs until\n"
        "SIGINT or SIGTERM and logs to standard error. The admin commands list, hide, show\n"
        "and delete players' scores and run proofs in the same database (cratecrawl-scores\n"
        "admin prints their usage).\n\nOptions:\n");
    for (const Option& o : kOptions) {
        std::printf("  %s %s\n      ", o.flag, o.value);
        for (const char* c = o.help; *c; ++c) {
            if (*c == '\n')
                std::fputs("\n      ", stdout);
            else
                std::putchar(*c);
        }
        std::putchar('\n');
    }
    std::printf("  --help\n      show this help and end\n  --version\n      show the version and end\n");
}

template <class T>
bool ParseNumber(std::string_view text, T& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseSeconds(std::string_view text, std::chrono::milliseconds& out) {
    double seconds = 0;
    if (!ParseNumber(text, seconds) || seconds <= 0) return false;
    out = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    return true;
}

// A comma-separated list of numbers.
template <class T>
bool ParseList(std::string_view text, std::vector<T>& out) {
    out.clear();
    while (true) {
        auto comma = text.find(',');
        T value{};
        if (!ParseNumber(text.substr(0, comma), value)) return false;
        out.push_back(value);
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

bool ParseGames(std::string_view text, std::set<int>& games) {
    std::vector<int> list;
    if (!ParseList(text, list)) return false;
    games.clear();
    for (int g : list) {
        if (g < 1 || g > scores::kMaxGame) return false;
        games.insert(g);
    }
    return true;
}

// One ceiling for every difficulty, or one each; a ceiling below 1 would refuse every score.
bool ParseCeilings(std::string_view text, std::array<int64_t, scores::kGameTypes>& ceilings) {
    std::vector<int64_t> list;
    if (!ParseList(text, list) || (list.size() != 1 && list.size() != ceilings.size())) return false;
    if (std::ranges::any_of(list, [](int64_t c) { return c < 1; })) return false;
    for (std::size_t t = 0; t < ceilings.size(); ++t) ceilings[t] = list[list.size() == 1 ? 0 : t];
    return true;
}

// A peer address as the server shows peers, so that any spelling of it matches.
bool ParseAddress(std::string_view text, std::vector<std::string>& addresses) {
    auto address = scores::CanonicalAddress(text);
    if (address) addresses.push_back(*address);
    return address.has_value();
}

bool ParseDailyLimit(std::string_view text, int& limit) {
    return ParseNumber(text, limit) && limit >= 0 && limit <= scores::DailyQuota::kMaxLimit;
}

constexpr int kMaxVerifiers = 64;
constexpr std::size_t kMaxVerifyMemoryMiB = 1 << 20;

bool ParseShare(std::string_view text, double& out) {
    double share = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), share);
    if (error != std::errc() || end != text.data() + text.size() || !(share >= 0 && share <= 1)) return false;
    out = share;
    return true;
}

bool ParseVerifySeconds(std::string_view text, std::chrono::seconds& out) {
    int seconds = 0;
    if (!ParseNumber(text, seconds) || seconds < 1 || seconds > 3600) return false;
    out = std::chrono::seconds(seconds);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "admin") return scores::RunAdmin(argc - 2, argv + 2);
    scores::ServerOptions options;
    scores::Limits limits;
    std::string db = DefaultDatabase();
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (flag == "--help" || flag == "--version") {
            flag == "--help" ? PrintHelp() : void(std::printf("cratecrawl-scores %s\n", CC_VERSION));
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%sTry 'cratecrawl-scores --help' for the options.\n", kUsage);
            return 2;
        }
        std::string_view value = argv[++i];
        bool ok = true;
        if (flag == "--address")
            options.address = value;
        else if (flag == "--port")
            ok = ParseNumber(value, options.port);
        else if (flag == "--admin-address")
            options.adminAddress = value;
        else if (flag == "--admin-port")
            ok = ParseNumber(value, options.adminPort);
        else if (flag == "--db")
            db = value;
        else if (flag == "--keyword")
            ok = !(options.keyword = value).empty();
        else if (flag == "--threads")
            ok = ParseNumber(value, options.threads) && options.threads > 0;
        else if (flag == "--rate")
            ok = ParseNumber(value, options.rate);
        else if (flag == "--burst")
            ok = ParseNumber(value, options.burst);
        else if (flag == "--trusted-proxy")
            ok = ParseAddress(value, options.trustedProxies);
        else if (flag == "--max-connections")
            ok = ParseNumber(value, options.maxConnections) && options.maxConnections > 0;
        else if (flag == "--max-connections-per-address")
            ok = ParseNumber(value, options.maxConnectionsPerAddress);
        else if (flag == "--timeout")
            ok = ParseSeconds(value, options.timeout);
        else if (flag == "--first-byte-timeout")
            ok = ParseSeconds(value, options.firstByteTimeout);
        else if (flag == "--games")
            ok = ParseGames(value, limits.games);
        else if (flag == "--max-score")
            ok = ParseCeilings(value, limits.maxScore);
        else if (flag == "--new-ids-per-day")
            ok = ParseDailyLimit(value, limits.newIdsPerDay);
        else if (flag == "--renames-per-day")
            ok = ParseDailyLimit(value, limits.renamesPerDay);
        else if (flag == "--boards")
            ok =
                (value == "all" || value == "verified") &&
                ((options.boards = value == "all" ? scores::BoardSource::All : scores::BoardSource::Verified),
                 true);
        else if (flag == "--verifiers")
            ok = ParseNumber(value, options.verify.workers) && options.verify.workers >= 0 &&
                 options.verify.workers <= kMaxVerifiers;
        else if (flag == "--verifier")
            ok = !(options.verify.verifier = value).empty();
        else if (flag == "--verify-seconds")
            ok = ParseVerifySeconds(value, options.verify.cpu);
        else if (flag == "--verify-memory")
            ok = ParseNumber(value, options.verify.memoryMiB) && options.verify.memoryMiB >= 16 &&
                 options.verify.memoryMiB <= kMaxVerifyMemoryMiB;
        else if (flag == "--verify-busy-share")
            ok = ParseShare(value, options.verify.busyShare);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "cratecrawl-scores: bad option %s %s\n%s", argv[i - 1], argv[i], kUsage);
            return 2;
        }
    }
    scores::RaiseFileLimit();
    std::string error;
    auto storage = scores::OpenStorage(db, error, options.boards);
    if (!storage) {
        std::fprintf(stderr, "cratecrawl-scores: %s\n", error.c_str());
        return 1;
    }
    scores::Scoreboard board(std::move(storage), limits);
    if (!board.Start(error)) {
        std::fprintf(stderr, "cratecrawl-scores: %s\n", error.c_str());
        return 1;
    }
    options.runsDb = db;
    if (options.verify.verifier.empty()) scores::FindDefaultVerifier(options.verify);
    scores::ServerOptions shown = options;
    scores::ScoreServer server(std::move(options), board);
    if (!server.Start(error)) {
        std::fprintf(stderr, "cratecrawl-scores: %s\n", error.c_str());
        return 1;
    }
    std::printf("cratecrawl-scores listening on %s:%u\n", shown.address.c_str(), server.Port());
    std::fflush(stdout);
    server.WaitForSignal();
    server.Stop();
    return 0;
}
