// The options' table, their readers and the help made from them.
#include "server/options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <vector>

#include "server/runs/verifierpool.h"

namespace scores {
namespace {

// Printed first by --help, and again after every refused command line.
constexpr const char* kUsage =
    "usage: cratecrawl-scores [OPTION VALUE]...\n"
    "       cratecrawl-scores admin [--db URL] list|hide|show|delete|runs ...\n"
    "       cratecrawl-scores --help | --version\n";

// Ends with the "Options:" heading, so the items HelpText appends from kOptions follow it
// directly.
constexpr const char* kDescription =
    "Serves the online score boards of Crate Crawl: the game's score submissions and\n"
    "boards, run proofs, a web page of the boards, /healthz and /metrics. It runs until\n"
    "SIGINT or SIGTERM and logs to standard error. The admin commands list, hide, show\n"
    "and delete players' scores and run proofs in the same database (cratecrawl-scores\n"
    "admin prints their usage).\n\nOptions:\n";

// Bounds for --verifiers (0 to 64), --verify-seconds (1 to 3600) and --verify-memory (16 to 1 <<
// 20 = 1,048,576 MiB).
constexpr int kMaxVerifiers = 64;
constexpr int kMaxVerifySeconds = 3600;
constexpr std::size_t kMinVerifyMemoryMiB = 16;
constexpr std::size_t kMaxVerifyMemoryMiB = 1 << 20;

// The whole text must parse: "12x", "" and " 12" fail, as does a value that does not fit T. With
// "12x", from_chars has already stored 12 in `out` when false comes back.
template <class T>
bool Number(std::string_view text, T& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Parses into a local first, so a value out of range never reaches the settings.
template <class T>
bool NumberIn(std::string_view text, T& out, T low, T high) {
    T value{};
    // The negated test also refuses NaN, since every comparison with it is false: "nan" for
    // --verify-busy-share fails, and "inf" fails on the upper bound.
    if (!Number(text, value) || !(value >= low && value <= high)) return false;
    out = value;
    return true;
}

// Fractions are allowed and truncated to whole milliseconds: "1.5" gives 1500 ms. Zero and
// negative values are refused.
bool Seconds(std::string_view text, std::chrono::milliseconds& out) {
    double seconds = 0;
    if (!Number(text, seconds) || seconds <= 0) return false;
    out = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    return true;
}

// Accepts the empty string too.
bool AnyText(std::string_view text, std::string& out) {
    out = text;
    return true;
}

// Refuses the empty string, though it has already been stored when false comes back.
bool SomeText(std::string_view text, std::string& out) {
    out = text;
    return !out.empty();
}

// A comma-separated list of numbers.
template <class T>
bool List(std::string_view text, std::vector<T>& out) {
    // Every item must be a number: "" fails, and so do "3,,5" and "3," because their empty item
    // fails Number. With no comma left, substr takes the rest.
    out.clear();
    while (true) {
        auto comma = text.find(',');
        T value{};
        if (!Number(text.substr(0, comma), value)) return false;
        out.push_back(value);
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

// Each game must lie in 1..kMaxGame. Duplicates collapse in the set, which replaces the previous
// one, so with several --games the last one wins.
bool Games(std::string_view text, std::set<int>& games) {
    std::vector<int> list;
    if (!List(text, list) || std::ranges::any_of(list, [](int g) { return g < 1 || g > kMaxGame; }))
        return false;
    games = std::set<int>(list.begin(), list.end());
    return true;
}

// One ceiling for every difficulty, or one each; a ceiling below 1 would refuse every score.
bool Ceilings(std::string_view text, std::array<int64_t, kGameTypes>& ceilings) {
    std::vector<int64_t> list;
    // A count other than 1 or ceilings.size() fails before anything is written.
    if (!List(text, list) || (list.size() != 1 && list.size() != ceilings.size())) return false;
    if (std::ranges::any_of(list, [](int64_t c) { return c < 1; })) return false;
    // With one value, list[0] is copied to every difficulty; otherwise value t goes to difficulty
    // t.
    for (std::size_t t = 0; t < ceilings.size(); ++t) ceilings[t] = list[list.size() == 1 ? 0 : t];
    return true;
}

// A peer address as the server shows peers, so that any spelling of it matches.
bool Address(std::string_view text, std::vector<std::string>& addresses) {
    // Appends, so each repeated --trusted-proxy adds one address; a refused one adds nothing.
    auto address = CanonicalAddress(text);
    if (address) addresses.push_back(*address);
    return address.has_value();
}

bool Boards(std::string_view text, BoardSource& boards) {
    // Exact, case-sensitive match: "All" fails.
    if (text != "all" && text != "verified") return false;
    boards = text == "all" ? BoardSource::All : BoardSource::Verified;
    return true;
}

// An http or https address with something after the scheme, and nothing a page could not quote.
bool WebAddress(std::string_view text, std::string& out) {
    bool web = text.starts_with("https://") || text.starts_with("http://");
    bool plain = std::ranges::all_of(
        text, [](char c) { return c > ' ' && c < 127 && c != '"' && c != '<' && c != '>'; });
    if (!web || !plain || text.ends_with("//")) return false;
    out = text;
    return true;
}

using S = Settings&;
using V = std::string_view;

// Its order is the order of --help, and ReadCommandLine looks flags up in it. Each reader is a
// captureless lambda, so it converts to Option's function pointer.
constexpr Option kOptions[] = {
    {"--address", "ADDRESS", "listen on this IPv4 or IPv6 address (default 127.0.0.1)",
     [](V v, S s) { return AnyText(v, s.server.address); }},
    {"--port", "PORT", "listen on this port (default 8545; 0 picks a free one)",
     [](V v, S s) { return Number(v, s.server.port); }},
    {"--admin-address", "ADDRESS", "serve /healthz and /metrics on this address (default 127.0.0.1)",
     [](V v, S s) { return AnyText(v, s.server.adminAddress); }},
    {"--admin-port", "PORT",
     "serve /healthz and /metrics on this port, and no longer on the main one\n"
     "(default 0: on the main port)",
     [](V v, S s) { return Number(v, s.server.adminPort); }},
    {"--db", "URL",
     "the boards' database: sqlite:PATH or postgresql://... (default sqlite:scores.db\n"
     "in $STATE_DIRECTORY when systemd sets it, else sqlite:cratecrawl-scores.db)",
     [](V v, S s) { return AnyText(v, s.db); }},
    {"--keyword", "TEXT", "the key the game scrambles its submissions with (default the game's own)",
     [](V v, S s) { return SomeText(v, s.server.keyword); }},
    {"--threads", "N", "threads serving HTTP (default 2)",
     [](V v, S s) { return NumberIn(v, s.server.threads, 1, std::numeric_limits<int>::max()); }},
    {"--rate", "N", "requests a second one client may keep sending (default 2; 0: no limit)",
     [](V v, S s) { return Number(v, s.server.rate); }},
    {"--burst", "N", "requests one client may send at once (default 20)",
     [](V v, S s) { return Number(v, s.server.burst); }},
    {"--trusted-proxy", "ADDRESS",
     "a proxy in front of the server whose X-Forwarded-For names the client;\nmay be repeated",
     [](V v, S s) { return Address(v, s.server.trustedProxies); }},
    {"--max-connections", "N", "open connections in all (default 4096, fewer if descriptors run short)",
     [](V v, S s) {
         // At least one connection; there is no "0: no limit" here.
         return NumberIn(v, s.server.maxConnections, std::size_t{1}, std::numeric_limits<std::size_t>::max());
     }},
    {"--max-connections-per-address", "N", "open connections per client address (default 64; 0: no limit)",
     [](V v, S s) { return Number(v, s.server.maxConnectionsPerAddress); }},
    {"--timeout", "SECONDS", "to read a request and write its reply (default 10)",
     [](V v, S s) { return Seconds(v, s.server.timeout); }},
    {"--first-byte-timeout", "SECONDS", "to wait for the first byte of each request (default 2)",
     [](V v, S s) { return Seconds(v, s.server.firstByteTimeout); }},
    {"--games", "N[,N...]", "the game numbers whose scores are kept (default 545)",
     [](V v, S s) { return Games(v, s.limits.games); }},
    {"--max-score", "N[,N,N]", "the highest score accepted, for all difficulties or each (default 1000000)",
     [](V v, S s) { return Ceilings(v, s.limits.maxScore); }},
    {"--new-ids-per-day", "N",
     "new player ids one client address may bring in a day\n(default 20; 0: no limit)",
     [](V v, S s) { return NumberIn(v, s.limits.newIdsPerDay, 0, DailyQuota::kMaxLimit); }},
    {"--renames-per-day", "N", "name changes one client address may make in a day\n(default 20; 0: no limit)",
     [](V v, S s) { return NumberIn(v, s.limits.renamesPerDay, 0, DailyQuota::kMaxLimit); }},
    {"--boards", "all|verified",
     "what the boards show: every accepted score, or verified runs only\n(default all)",
     [](V v, S s) { return Boards(v, s.server.boards); }},
    {"--game-link", "URL",
     "where the web page's \"Get the game\" link points, an http or https address\n(default none: no "
     "such link)",
     [](V v, S s) { return WebAddress(v, s.server.gameLink); }},
    {"--verifiers", "N", "run proofs verified at once (default 1; 0: proofs are kept and wait)",
     [](V v, S s) { return NumberIn(v, s.server.verify.workers, 0, kMaxVerifiers); }},
    {"--verifier", "PATH", "the proof verifier (default cratecrawl-verify beside the server)",
     [](V v, S s) { return SomeText(v, s.server.verify.verifier); }},
    {"--verify-seconds", "N", "CPU seconds one verification may take, 1 to 3600 (default 120)",
     [](V v, S s) {
         // Read as a whole number into an int, then turned into the chrono duration that cpu
         // holds.
         int seconds = 0;
         if (!NumberIn(v, seconds, 1, kMaxVerifySeconds)) return false;
         s.server.verify.cpu = std::chrono::seconds(seconds);
         return true;
     }},
    {"--verify-memory", "MIB", "memory one verification may take, at least 16 (default 1024)",
     [](V v, S s) {
         return NumberIn(v, s.server.verify.memoryMiB, kMinVerifyMemoryMiB, kMaxVerifyMemoryMiB);
     }},
    {"--verify-busy-share", "S",
     "the share of one core, 0 to 1, each verifier keeps while the machine has\nno CPU time to spare "
     "(default 0.05; 1: it never waits for spare time)",
     [](V v, S s) { return NumberIn(v, s.server.verify.busyShare, 0.0, 1.0); }},
};

// An option's help, its lines indented under the flag.
void AppendItem(std::string& text, std::string_view tag, std::string_view help) {
    // "--port PORT" gets two spaces, and every help line gets six. A help line of at most 74
    // characters therefore ends by column 80, because each '\n' inside the help is replaced by a
    // newline plus that indent.
    text += "  " + std::string(tag) + "\n      ";
    for (char c : help) text += c == '\n' ? std::string("\n      ") : std::string(1, c);
    text += '\n';
}

}  // namespace

Settings DefaultSettings() {
    Settings settings;
    const char* state = std::getenv("STATE_DIRECTORY");  // a colon-separated list: the first one
    // When the variable is unset or empty, the database is a file in the working directory.
    if (!state || !*state) {
        settings.db = "sqlite:cratecrawl-scores.db";
    } else {
        std::string_view first(state);
        // "/var/lib/a:/var/lib/b" gives "sqlite:/var/lib/a/scores.db". Without a colon, find
        // returns npos and substr keeps the whole value.
        settings.db = "sqlite:" + std::string(first.substr(0, first.find(':'))) + "/scores.db";
    }
    return settings;
}

std::span<const Option> Options() { return kOptions; }

Command ReadCommandLine(std::span<char* const> args, Settings& settings, std::string& message) {
    // Arguments are read in flag and value pairs. A later occurrence overwrites an earlier one,
    // except --trusted-proxy, which accumulates.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view flag = args[i];
        // --help and --version win wherever they appear, even after options already applied, and
        // the rest of the line goes unchecked.
        if (flag == "--help") return Command::Help;
        if (flag == "--version") return Command::Version;
        // A flag in last place with no value is refused with the usage.
        if (i + 1 >= args.size()) {
            message = std::string(kUsage) + "Try 'cratecrawl-scores --help' for the options.\n";
            return Command::Wrong;
        }
        // The next argument is taken as the value even when it looks like a flag: "--address
        // --port" sets the address to "--port".
        std::string_view value = args[++i];
        // Compares string_view with const char*, so flags match by content.
        auto option = std::ranges::find(kOptions, flag, &Option::flag);
        if (option == std::end(kOptions) || !option->read(value, settings)) {
            message = "cratecrawl-scores: bad option " + std::string(flag) + " " + std::string(value) + "\n" +
                      kUsage;
            return Command::Wrong;
        }
    }
    return Command::Serve;
}

std::string HelpText() {
    std::string text = std::string(kUsage) + kDescription;
    for (const Option& o : kOptions) AppendItem(text, std::string(o.flag) + " " + o.value, o.help);
    // --help and --version are added here because ReadCommandLine handles them itself, outside the
    // table.
    AppendItem(text, "--help", "show this help and end");
    AppendItem(text, "--version", "show the version and end");
    return text;
}

}  // namespace scores
