// The suite Runs on both backends, and its helpers.
#include "tests/server/runs/fixture.h"

#include <cstdlib>
#include <thread>

namespace scorestest {

scores::ServerOptions Runs::Verifying(int workers, scores::BoardSource boards) {
    auto options = TestServer::NoLimit();
    options.verify.workers = workers;
    options.verify.verifier = CC_FAKE_VERIFIER;
    options.verify.cpu = std::chrono::seconds(2);
    options.verify.memoryMiB = 64;
    options.verify.busyShare = 1;
    options.boards = boards;
    return options;
}

// The body of the 202 reply is the run id. A body that is not a number gives 0.
long long Runs::PostProof(unsigned short port, const std::string& proof) {
    HttpReply r = Post(port, "/runs", proof);
    EXPECT_EQ(r.status, 202) << r.raw;
    return std::atoll(r.body.c_str());
}

// A store is opened anew on the scratch database for each call. The outer result of `Show` carries
// an error and the inner one whether the run exists. Either failure records a test failure and
// returns an empty `RunInfo`.
scores::RunInfo Runs::Run(long long id) {
    auto store = scores::RunStore::Open(db->Url());
    EXPECT_TRUE(store) << store.Error();
    if (!store) return {};
    auto shown = (*store)->Show(id);
    EXPECT_TRUE(shown && *shown) << shown.Error();
    return shown && *shown ? **shown : scores::RunInfo{};
}

// An empty filter lists up to 1000 runs. A failure to open or list gives -1.
int Runs::CountRuns() {
    auto store = scores::RunStore::Open(db->Url());
    EXPECT_TRUE(store) << store.Error();
    if (!store) return -1;
    auto runs = (*store)->List("", 1000);
    EXPECT_TRUE(runs) << runs.Error();
    return runs ? static_cast<int>(runs->size()) : -1;
}

// The helper polls up to 150 times, 20 ms apart, which is about three seconds.
bool FirstPlaceBecomes(unsigned short port, int difficulty, const std::string& name) {
    for (int i = 0; i < 150; ++i) {
        if (Tables(port).name[difficulty][0] == name) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Each backend's test takes its parameter as its name, so every test shows up once for sqlite and
// once for postgresql.
INSTANTIATE_TEST_SUITE_P(Proofs, Runs, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace scorestest
