// The server's command line: every option of the table is listed by --help in the shape the manual
// page is made from, and read into the settings; wrong command lines say what is wrong.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "server/options.h"
#include "server/runs/verifierpool.h"

using scores::Command;
using scores::Settings;

namespace {

// The pointers in `argv` point into the strings of `args`, which is taken by value and lives until
// the call returns, so they stay valid for the whole parse. `data()` gives a writable `char*`
// since C++17.
Command Read(std::vector<std::string> args, Settings& settings, std::string& message) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return scores::ReadCommandLine(argv, settings, message);
}

}  // namespace

// One case for each option: a value other than the default, and where it lands. An option added to the
// table without a case here fails this test.
TEST(Options, EveryOptionIsListedAndRead) {
    using std::chrono::milliseconds;
    // `took` checks the one field of `Settings` that the value of `flag` should reach.
    struct Case {
        std::string flag, value;
        std::function<bool(const Settings&)> took;
    };
    // Some values are stored in another form than they are given, so each predicate states the
    // stored result rather than comparing it with the text that was passed in.
    const Case cases[] = {
        {"--address", "::1", [](const Settings& s) { return s.server.address == "::1"; }},
        {"--port", "9000", [](const Settings& s) { return s.server.port == 9000; }},
        {"--admin-address", "0.0.0.0", [](const Settings& s) { return s.server.adminAddress == "0.0.0.0"; }},
        {"--admin-port", "9001", [](const Settings& s) { return s.server.adminPort == 9001; }},
        {"--db", "postgresql://db/scores",
         [](const Settings& s) { return s.db == "postgresql://db/scores"; }},
        {"--keyword", "other", [](const Settings& s) { return s.server.keyword == "other"; }},
        {"--threads", "7", [](const Settings& s) { return s.server.threads == 7; }},
        {"--rate", "0.5", [](const Settings& s) { return s.server.rate == 0.5; }},
        {"--burst", "3", [](const Settings& s) { return s.server.burst == 3; }},
        {"--trusted-proxy", "2001:db8:0::1",
         [](const Settings& s) {
             // The address is kept in its shortened form: "2001:db8:0::1" becomes "2001:db8::1".
             // Comparing the stored value with the input text would therefore fail.
             return s.server.trustedProxies == std::vector<std::string>{"2001:db8::1"};
         }},
        {"--max-connections", "100", [](const Settings& s) { return s.server.maxConnections == 100; }},
        {"--max-connections-per-address", "0",
         [](const Settings& s) { return s.server.maxConnectionsPerAddress == 0; }},
        {"--timeout", "2.5", [](const Settings& s) { return s.server.timeout == milliseconds(2500); }},
        {"--first-byte-timeout", "0.25",
         [](const Settings& s) { return s.server.firstByteTimeout == milliseconds(250); }},
        {"--games", "546,545,546",
         [](const Settings& s) {
             // Duplicates and their order vanish. "546,545,546" becomes a set holding 545 and 546
             // once each.
             return s.limits.games == std::set<int>{545, 546};
         }},
        {"--max-score", "10,20,30",
         [](const Settings& s) {
             // Exactly three comma-separated values fill the three-element array in order. The
             // second test shows that two values are refused.
             return s.limits.maxScore == std::array<int64_t, 3>{10, 20, 30};
         }},
        {"--new-ids-per-day", "0", [](const Settings& s) { return s.limits.newIdsPerDay == 0; }},
        {"--renames-per-day", "65535", [](const Settings& s) { return s.limits.renamesPerDay == 65535; }},
        {"--boards", "verified",
         [](const Settings& s) { return s.server.boards == scores::BoardSource::Verified; }},
        {"--game-link", "https://example.org/game",
         [](const Settings& s) { return s.server.gameLink == "https://example.org/game"; }},
        {"--verifiers", "0", [](const Settings& s) { return s.server.verify.workers == 0; }},
        {"--verifier", "/opt/verify",
         [](const Settings& s) { return s.server.verify.verifier == "/opt/verify"; }},
        {"--verify-seconds", "3600",
         [](const Settings& s) { return s.server.verify.cpu == std::chrono::seconds(3600); }},
        {"--verify-memory", "16", [](const Settings& s) { return s.server.verify.memoryMiB == 16; }},
        {"--verify-busy-share", "1", [](const Settings& s) { return s.server.verify.busyShare == 1; }},
    };
    // The help text is built once and searched for every option of the table.
    const std::string help = scores::HelpText();
    std::set<std::string> listed;
    // Each table entry adds its flag to `listed`. Its help item must then read newline, two
    // spaces, flag, space, value name, newline and six spaces.
    for (const scores::Option& o : scores::Options()) {
        listed.insert(o.flag);
        // An item as the manual page's maker reads it: the tag two spaces in, its text six.
        EXPECT_NE(help.find("\n  " + std::string(o.flag) + " " + o.value + "\n      "), std::string::npos)
            << o.flag;
    }
    // Comparing `covered` with `listed` at the end catches two mistakes: a table option with no
    // case, and a case whose flag is not in the table.
    std::set<std::string> covered;
    for (const Case& c : cases) {
        covered.insert(c.flag);
        // Fresh defaults for each case keep one case's value from satisfying another case's
        // predicate.
        Settings settings = scores::DefaultSettings();
        std::string message;
        // A single valid option still means `Serve`. On failure the parser's message is printed
        // next to the flag.
        EXPECT_EQ(Read({c.flag, c.value}, settings, message), Command::Serve) << c.flag << ": " << message;
        EXPECT_TRUE(c.took(settings)) << c.flag << " " << c.value;
    }
    EXPECT_EQ(covered, listed);
    // `rfind` from position 0 only matches at the start, so this checks that the help text begins
    // with the usage line.
    EXPECT_EQ(help.rfind("usage: cratecrawl-scores ", 0), 0u);
    EXPECT_NE(help.find("\nOptions:\n"), std::string::npos);
}

// `--help` and `--version` decide the command even after other options, and even when a later
// `--port` lacks its value. A flag with no value gives the usage line. A wrong value gives "bad
// option" with the flag and value. The limits are probed around accepted values: port 65536,
// threads 0, verifiers 65 (0 is accepted) and memory 15 (16 is accepted).
TEST(Options, WrongCommandLinesSayWhatIsWrongAndHelpAndVersionEndIt) {
    struct Case {
        std::vector<std::string> args;
        Command command;
        // Only the message's first line is compared, so anything it adds on later lines is not
        // fixed by this test.
        std::string message;  // its first line
    };
    const Case cases[] = {
        {{}, Command::Serve, ""},
        {{"--port", "80", "--help"}, Command::Help, ""},
        {{"--version", "--port"}, Command::Version, ""},
        {{"--port"}, Command::Wrong, "usage: cratecrawl-scores [OPTION VALUE]..."},
        {{"--frobnicate", "1"}, Command::Wrong, "cratecrawl-scores: bad option --frobnicate 1"},
        {{"--port", "65536"}, Command::Wrong, "cratecrawl-scores: bad option --port 65536"},
        {{"--threads", "0"}, Command::Wrong, "cratecrawl-scores: bad option --threads 0"},
        {{"--games", "545,,546"}, Command::Wrong, "cratecrawl-scores: bad option --games 545,,546"},
        {{"--games", "10000"}, Command::Wrong, "cratecrawl-scores: bad option --games 10000"},
        {{"--max-score", "1,2"}, Command::Wrong, "cratecrawl-scores: bad option --max-score 1,2"},
        {{"--boards", "some"}, Command::Wrong, "cratecrawl-scores: bad option --boards some"},
        {{"--verifiers", "65"}, Command::Wrong, "cratecrawl-scores: bad option --verifiers 65"},
        {{"--verify-seconds", "0"}, Command::Wrong, "cratecrawl-scores: bad option --verify-seconds 0"},
        {{"--verify-memory", "15"}, Command::Wrong, "cratecrawl-scores: bad option --verify-memory 15"},
        {{"--timeout", "0"}, Command::Wrong, "cratecrawl-scores: bad option --timeout 0"},
        {{"--keyword", ""}, Command::Wrong, "cratecrawl-scores: bad option --keyword "},
        {{"--game-link", "javascript:alert(1)"},
         Command::Wrong,
         "cratecrawl-scores: bad option --game-link javascript:alert(1)"},
        {{"--game-link", "https://x\"y"},
         Command::Wrong,
         "cratecrawl-scores: bad option --game-link https://x\"y"},
        {{"--game-link", "https://"}, Command::Wrong, "cratecrawl-scores: bad option --game-link https://"},
    };
    for (const Case& c : cases) {
        Settings settings = scores::DefaultSettings();
        std::string message;
        // The expected message is printed on a mismatch to show which case failed.
        EXPECT_EQ(Read(c.args, settings, message), c.command) << c.message;
        // For a one-line or empty message, `find` returns npos and `substr(0, npos)` keeps the
        // whole string. An empty expected message therefore demands an empty message.
        EXPECT_EQ(message.substr(0, message.find('\n')), c.message);
    }
}
