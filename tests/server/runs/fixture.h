// What the tests of run proofs share: the suite Runs, run on both backends, whose server verifies with
// the stand-in verifier (fakeverifier.cpp), and a look at the runs it stored.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/runs/runstore.h"
#include "tests/server/harness.h"

namespace scorestest {

class Runs : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { db = MakeScratchDb(GetParam()); }
    // A server whose pool runs the stand-in verifier with short limits. Its verifiers never wait for
    // spare CPU time: these tests are about verdicts, and other tests running beside them would make
    // them wait (that is tested on its own).
    scores::ServerOptions Verifying(int workers = 1, scores::BoardSource boards = scores::BoardSource::All);
    // Posts `proof` and returns its run id.
    long long PostProof(unsigned short port, const std::string& proof);
    scores::RunInfo Run(long long id);
    int CountRuns();

    std::unique_ptr<ScratchDb> db;
};

// Waits until the first place of a difficulty (0..2) of the tables is `name`; the boards reload within a
// second of a verdict.
bool FirstPlaceBecomes(unsigned short port, int difficulty, const std::string& name);

}  // namespace scorestest
