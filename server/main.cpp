// cratecrawl-scores: the online score board of Crate Crawl.
//   cratecrawl-scores [--address A] [--port P] [--db URL] [--keyword TEXT] [--threads N]
//                     [--rate R] [--burst B] [--trusted-proxy ADDRESS]...
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "server/httpserver.h"

namespace {

constexpr const char* kUsage =
    "usage: cratecrawl-scores [--address 127.0.0.1] [--port 8545]\n"
    "                         [--db sqlite:cratecrawl-scores.db | --db postgresql://...]\n"
    "                         [--keyword TEXT] [--threads 2] [--rate 2] [--burst 20]\n"
    "                         [--trusted-proxy ADDRESS]...\n";

template <class T>
bool ParseNumber(std::string_view text, T& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
    scores::ServerOptions options;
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
            options.trustedProxies.emplace_back(value);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "bad option %s %s\n%s", argv[i - 1], argv[i], kUsage);
            return 2;
        }
    }
    std::string error;
    auto storage = scores::OpenStorage(db, error);
    if (!storage) {
        std::fprintf(stderr, "cratecrawl-scores: %s\n", error.c_str());
        return 1;
    }
    scores::Scoreboard board(std::move(storage));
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
