// cratecrawl-scores: the online score board of Crate Crawl.
//   cratecrawl-scores [FLAGS]              serve (kUsage lists the flags)
//   cratecrawl-scores admin [--db URL] ... the operator's commands on the same database (admin.h)
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "server/admin.h"
#include "server/httpserver.h"

namespace {

constexpr const char* kUsage =
    "usage: cratecrawl-scores [--address 127.0.0.1] [--port 8545]\n"
    "                         [--db sqlite:cratecrawl-scores.db | --db postgresql://...]\n"
    "                         [--keyword TEXT] [--threads 2] [--rate 2] [--burst 20]\n"
    "                         [--trusted-proxy ADDRESS]... [--max-connections 4096]\n"
    "                         [--max-connections-per-address 64] [--timeout 10] [--first-byte-timeout 2]\n"
    "                         [--games 545] [--max-score 1000000] [--new-ids-per-day 20]\n"
    "                         [--renames-per-day 20]\n"
    "       cratecrawl-scores admin [--db URL] list|hide|show|delete ...\n";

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

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "admin") return scores::RunAdmin(argc - 2, argv + 2);
    scores::ServerOptions options;
    scores::Limits limits;
    std::string db = "sqlite:cratecrawl-scores.db";
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (i + 1 >= argc) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        std::string_view value = argv[++i];
        bool ok = true;
        if (flag == "--address")
            options.address = value;
        else if (flag == "--port")
            ok = ParseNumber(value, options.port);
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
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "cratecrawl-scores: bad option %s %s\n%s", argv[i - 1], argv[i], kUsage);
            return 2;
        }
    }
    scores::RaiseFileLimit();
    std::string error;
    auto storage = scores::OpenStorage(db, error);
    if (!storage) {
        std::fprintf(stderr, "cratecrawl-scores: %s\n", error.c_str());
        return 1;
    }
    scores::Scoreboard board(std::move(storage), limits);
    if (!board.Start(error)) {
        std::fprintf(stderr, "cratecrawl-scores: %s\n", error.c_str());
        return 1;
    }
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
