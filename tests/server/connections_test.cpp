// Connections under attack: one address holding many, and the process running out of descriptors.
// Client addresses other than 127.0.0.1 come from the rest of 127.0.0.0/8.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/server/harness.h"
#include "tests/server/serverprocess.h"

using namespace scorestest;

namespace {

using Clock = std::chrono::steady_clock;

// How many of `fds` the server has not closed within a short wait.
int StillOpen(const std::vector<int>& fds) {
    int open = 0;
    for (int fd : fds) open += MsUntilClosed(fd, 300, Clock::now()) < 0;
    return open;
}

void CloseAll(std::vector<int>& fds) {
    for (int fd : fds) close(fd);
    fds.clear();
}

// The value of one metric line "NAME VALUE", or -1 when it is missing.
double Metric(unsigned short port, const std::string& name) {
    std::istringstream lines(Get(port, "/metrics").body);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(name + " ")) return std::stod(line.substr(name.size() + 1));
    return -1;
}

bool ServesAgain(unsigned short port) {
    for (int i = 0; i < 100; ++i) {
        if (Get(port, "/x").status == 404) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// User and system CPU time of a process in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field);  // utime and stime
    return ticks / sysconf(_SC_CLK_TCK);
}

}  // namespace

TEST(Connections, OneAddressCannotTakeEveryConnection) {
    struct Case {
        std::string trustedProxy;
        int expectedOpen;
    };
    // A host that opens ten connections and never finishes a request keeps only its share, and everyone
    // else is still served; a trusted proxy speaks for many clients and only the cap in all holds it.
    const Case cases[] = {{"", 4}, {"127.0.0.2", 8}};
    for (const auto& c : cases) {
        auto db = MakeScratchDb("sqlite");
        auto options = TestServer::NoLimit();
        options.maxConnections = 8;
        options.maxConnectionsPerAddress = 4;
        if (!c.trustedProxy.empty()) options.trustedProxies = {c.trustedProxy};
        TestServer server(*db, options);
        std::vector<int> held;
        for (int i = 0; i < 10; ++i) {
            int fd = Connect(server.Port(), "127.0.0.2");
            ASSERT_GE(fd, 0);
            send(fd, "GET /Scores.php?Game=05", 23, MSG_NOSIGNAL);
            held.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(StillOpen(held), c.expectedOpen) << c.trustedProxy;
        if (c.trustedProxy.empty()) {
            EXPECT_EQ(Get(server.Port(), "/x").status, 404);
        }
        CloseAll(held);
    }
}

// Descriptors run out below the connection cap (other files of the process took them): accept fails
// until some are free again, and the server waits between attempts instead of spinning.
TEST(Connections, AcceptBacksOffWhenDescriptorsRunOut) {
    auto db = MakeScratchDb("sqlite");
    auto options = TestServer::NoLimit();
    options.maxConnectionsPerAddress = 0;
    TestServer server(*db, options);
    std::vector<int> clients;
    for (int i = 0; i < 100; ++i) clients.push_back(socket(AF_INET, SOCK_STREAM, 0));

    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    auto open = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    rlimit tight = saved;
    tight.rlim_cur = open + 5;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int fd : clients) connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    setrlimit(RLIMIT_NOFILE, &saved);
    CloseAll(clients);

    ASSERT_TRUE(ServesAgain(server.Port()));
    double failed = Metric(server.Port(), "cratecrawl_scores_accept_errors_total");
    EXPECT_GT(failed, 0);   // it did run out
    EXPECT_LT(failed, 50);  // and waited between attempts
}

// Started with a low soft limit, the server raises it to the hard limit and keeps its connection cap
// below that, so a flood of connections is turned away without a failed accept.
TEST(Connections, CapStaysBelowTheDescriptorLimit) {
    auto db = MakeScratchDb("sqlite");
    ServerProcess server(CC_SCORES_EXE,
                         {"--rate", "0", "--max-connections-per-address", "0", "--db", db->Url()},
                         ChildSetup{.filesSoft = 64, .filesHard = 160, .stderrPath = ""});
    ASSERT_NE(server.Port(), 0);
    std::ifstream limits("/proc/" + std::to_string(server.Pid()) + "/limits");
    std::string line;
    while (std::getline(limits, line) && !line.starts_with("Max open files")) {
    }
    std::istringstream words(line.substr(14));
    unsigned long soft = 0, hard = 0;
    words >> soft >> hard;
    EXPECT_EQ(soft, 160u);
    EXPECT_EQ(hard, 160u);

    std::vector<int> flood;
    for (int i = 0; i < 300; ++i) flood.push_back(Connect(server.Port()));
    double before = CpuSeconds(server.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(CpuSeconds(server.Pid()) - before, 0.3);  // idle, not retrying accept
    CloseAll(flood);
    ASSERT_TRUE(ServesAgain(server.Port()));
    EXPECT_EQ(Metric(server.Port(), "cratecrawl_scores_accept_errors_total"), 0);
}
