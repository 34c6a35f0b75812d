// What the operator of a board works with: the admin command on a running server's database, the
// health check and the log during a database outage, and the metrics.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tests/server/harness.h"
#include "tests/server/serverprocess.h"

using namespace scorestest;
using scores::BestRun;
using scores::Submission;

namespace {

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

// Runs the server executable with `args` to its end.
CommandResult RunServer(const std::string& args) {
    CommandResult result;
    std::string command = std::string(CC_SCORES_EXE) + " " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) result.output += buf;
    int status = pclose(p);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

CommandResult Admin(const std::string& db, const std::string& args) {
    return RunServer("admin --db '" + db + "' " + args);
}

// Waits until the first place of the easy board is `name` ("" for an empty board).
bool FirstPlaceBecomes(unsigned short port, const std::string& name) {
    for (int i = 0; i < 150; ++i) {
        if (Tables(port).name[0][0] == name) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t p = 0; (p = text.find(part, p)) != std::string::npos; p += part.size()) ++n;
    return n;
}

}  // namespace

TEST(Operator, AdminCommandChangesWhatARunningServerAnswers) {
    auto db = MakeScratchDb("sqlite");
    ServerProcess server(CC_SCORES_EXE, {"--rate", "0", "--db", db->Url()});
    ASSERT_NE(server.Port(), 0);
    ASSERT_EQ(Get(server.Port(), Target(Scored(1, "Ann", 500))).status, 200);
    ASSERT_EQ(Get(server.Port(), Target(Scored(2, "Bob", 400))).status, 200);
    const std::string ann = MakeSubmission(1).userId, bob = MakeSubmission(2).userId;

    CommandResult list = Admin(db->Url(), "list 545 1");
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find(ann + " Ann"), std::string::npos) << list.output;
    EXPECT_EQ(CountOf(list.output, "shown"), 2) << list.output;

    CommandResult hide = Admin(db->Url(), "hide 545 " + ann);
    EXPECT_EQ(hide.exitCode, 0);
    EXPECT_EQ(hide.output, "hide: 1 row changed\n");
    EXPECT_TRUE(FirstPlaceBecomes(server.Port(), "Bob"));
    EXPECT_NE(Admin(db->Url(), "list 545 1").output.find("player hidden"), std::string::npos);

    CommandResult del = Admin(db->Url(), "delete 545 " + bob + " 1");
    EXPECT_EQ(del.exitCode, 0) << del.output;
    EXPECT_TRUE(FirstPlaceBecomes(server.Port(), ""));
    // The deleted entry's owner sends the same again: it is recorded anew, not taken as already known.
    HttpReply again = Get(server.Port(), Target(Scored(2, "Bob", 400)));
    EXPECT_EQ(ReadReply(again.body).name[0][0], "Bob");

    struct Bad {
        std::string args;
        int exitCode;
    };
    const Bad bad[] = {
        {"list 545 7", 2},
        {"list 545", 2},
        {"hide 0 " + ann, 2},
        {"rename 545 " + ann, 2},
        {"show 545 " + ann + " 4", 2},
        {"hide 545 20240305000000999", 1},  // nobody with that id
        {"hide 545 " + ann, 1},             // hidden already
        {"show 545 " + bob, 1},             // never hidden
    };
    for (const auto& b : bad) EXPECT_EQ(Admin(db->Url(), b.args).exitCode, b.exitCode) << b.args;
    EXPECT_EQ(Admin(db->Url(), "hide 545 " + ann).output, "hide: 0 rows changed\n");
    EXPECT_EQ(Admin(db->Url(), "show 545 " + ann).exitCode, 0);
}

// The admin command opens existing databases only: a mistyped path fails and makes no file.
TEST(Operator, AdminCommandOpensNoNewDatabase) {
    auto dir = std::filesystem::temp_directory_path() / ("cc-admin-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string missing = (dir / "scroes.db").string();
    for (const char* args : {"list 545 1", "hide 545 20240305090703123"}) {
        CommandResult r = Admin("sqlite:" + missing, args);
        EXPECT_EQ(r.exitCode, 1) << args;
        EXPECT_EQ(r.output, "cratecrawl-scores admin: no database at " + missing + "\n") << args;
    }
    EXPECT_EQ(Admin("sqlite:" + dir.string(), "list 545 1").exitCode, 1);  // a folder is no database
    EXPECT_FALSE(std::filesystem::exists(missing));
    std::filesystem::remove_all(dir);
}

// Flags that would make a server refuse every send, or count every player behind a balancer as one,
// stop it at start.
TEST(Operator, BadFlagsRefusedAtStart) {
    const std::string bad[] = {
        "--max-score -1",
        "--max-score 0",
        "--max-score 100,-1,100",
        "--trusted-proxy not-an-address",
        "--trusted-proxy 10.0.0.1/8",
        "--trusted-proxy ''",
        "--new-ids-per-day 70000",
        "--renames-per-day -1",
        "--verify-busy-share 1.5",
        "--verify-busy-share -0.1",
        "--verify-busy-share half",
        "--verify-busy-share nan",
    };
    for (const auto& flags : bad) {
        CommandResult r = RunServer(flags + " --db sqlite:/nonexistent-dir/never.db");
        EXPECT_EQ(r.exitCode, 2) << flags;
        EXPECT_EQ(r.output.rfind("cratecrawl-scores: bad option " + flags.substr(0, flags.find(' ')), 0), 0u)
            << flags << ": " << r.output;
    }
}

// The database refuses connections for a while: submissions get 503, the health check says so, the log
// names the cause once rather than once per request, and all recovers when the database is back.
TEST(Operator, OutageIsLoggedAndSeenByTheHealthCheck) {
    auto db = MakeScratchDb("postgresql");
    std::string url = db->Url(), name = url.substr(url.rfind('/') + 1);
    std::string log = (std::filesystem::temp_directory_path() / ("cc-scores-log-" + name)).string();
    ServerProcess server(CC_SCORES_EXE, {"--rate", "0", "--db", url}, ChildSetup{.stderrPath = log});
    ASSERT_NE(server.Port(), 0);
    HttpReply health = Get(server.Port(), "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");
    ASSERT_EQ(Get(server.Port(), Target(Scored(1, "Ann", 500))).status, 200);

    ASSERT_TRUE(ExecOnScratchServer("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false"));
    ASSERT_TRUE(ExecOnScratchServer(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name + "'"));
    for (int i = 0; i < 10; ++i) {
        HttpReply r = Get(server.Port(), Target(Scored(10 + i, "Eve", 100 + i)));
        EXPECT_EQ(r.status, 503);
        EXPECT_EQ(r.body, "scores cannot be stored right now\n");
    }
    EXPECT_EQ(Get(server.Port(), "/healthz").status, 503);
    std::string logged = ReadFile(log);
    EXPECT_EQ(CountOf(logged, "cannot store 1 score sends: "), 1) << logged;
    EXPECT_NE(logged.find("is not currently accepting connections"), std::string::npos) << logged;

    ASSERT_TRUE(ExecOnScratchServer("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true"));
    EXPECT_EQ(Get(server.Port(), Target(Scored(20, "Zed", 900))).status, 200);
    EXPECT_EQ(Get(server.Port(), "/healthz").status, 200);
    EXPECT_EQ(Tables(server.Port()).name[0][0], "Zed");
    server.Stop();
    std::filesystem::remove(log);
}

TEST(Operator, MetricsInPrometheusTextFormat) {
    auto db = MakeScratchDb("sqlite");
    auto limits = TestServer::OpenLimits();
    limits.maxScore.fill(1000);
    TestServer server(*db, TestServer::NoLimit(), limits);
    EXPECT_EQ(Get(server.Port(), Target(Scored(1, "Ann", 500))).status, 200);
    EXPECT_EQ(Get(server.Port(), Target(Scored(1, "Ann", 500))).status, 200);  // answered from memory
    EXPECT_EQ(Get(server.Port(), Target(Scored(2, "Bob", 5000))).status, 400);
    EXPECT_EQ(Get(server.Port(), "/Scores.php?Game=0545&Score=x").status, 400);
    EXPECT_EQ(Get(server.Port(), "/nowhere").status, 404);

    HttpReply r = Get(server.Port(), "/metrics");
    ASSERT_EQ(r.status, 200);
    EXPECT_NE(r.raw.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
    // Every line is a comment or "name{labels} value"; the samples by their full name.
    std::map<std::string, double> samples;
    std::istringstream lines(r.body);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) continue;
        auto space = line.rfind(' ');
        ASSERT_NE(space, std::string::npos) << line;
        std::size_t used = 0;
        double value = std::stod(line.substr(space + 1), &used);
        ASSERT_EQ(space + 1 + used, line.size()) << line;
        samples[line.substr(0, space)] = value;
    }
    const std::string p = "cratecrawl_scores_";
    EXPECT_EQ(samples[p + "requests_total{status=\"200\"}"], 2);
    EXPECT_EQ(samples[p + "requests_total{status=\"400\"}"], 2);
    EXPECT_EQ(samples[p + "requests_total{status=\"404\"}"], 1);
    EXPECT_EQ(samples[p + "submissions_total{outcome=\"accepted\"}"], 2);
    EXPECT_EQ(samples[p + "submissions_total{outcome=\"ceiling\"}"], 1);
    EXPECT_EQ(samples[p + "submissions_total{outcome=\"malformed\"}"], 1);
    EXPECT_EQ(samples[p + "request_seconds_count"], 5);
    EXPECT_EQ(samples[p + "request_seconds_bucket{le=\"+Inf\"}"], 5);
    EXPECT_LE(samples[p + "request_seconds_bucket{le=\"0.0005\"}"],
              samples[p + "request_seconds_bucket{le=\"2.5\"}"]);
    EXPECT_EQ(samples[p + "commit_seconds_count"], 1);  // the resend needed no commit
    EXPECT_GT(samples[p + "commit_seconds_sum"], 0);
    EXPECT_GE(samples[p + "open_connections"], 1);  // this request's, and maybe one still closing
    EXPECT_EQ(samples[p + "accept_errors_total"], 0);
    // Once the other connections have closed, only the asking one is open.
    bool settled = false;
    for (int i = 0; i < 50 && !settled; ++i) {
        settled =
            Get(server.Port(), "/metrics").body.find("\n" + p + "open_connections 1\n") != std::string::npos;
        if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(settled);
}
