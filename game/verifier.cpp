// The verifier's host reads no file and keeps no state: the run's updates need no picture, sound or
// saved setting (game/PROOF.md), and a proof must not depend on the machine that checks it. The game's
// renders are skipped: the proof gives every update its view, and drawing changes nothing a run reads.
#include "game/verifier.h"

#include <memory>

#include "game/layout.h"
#include "game/proofplay.h"
#include "game/replaygame.h"
#include "host/headless.h"
#include "lumen/lumen.h"
#include "okra/okra.h"

namespace proof {

namespace {

// Loading 61 updates, the menu's first, and a margin.
constexpr int kUpdatesBeforeRun = 100;

class VerifierHost : public NxHeadlessGame {
public:
    String LoadState() override { return String(); }
    int SaveState(const String&) override { return 0; }
    std::FILE* OpenFile(const String&, const String&) override { return nullptr; }
    unsigned char* LoadData(const String&, int*) override { return nullptr; }
    unsigned char* LoadImageData(const String&, int*, int*, int*) override { return nullptr; }
    unsigned char* LoadAudioData(const String&, int*, int*, int*, int*) override { return nullptr; }
};

class VerifierGame : public replay::ReplayGame {
public:
    VerifierGame(replay::Session* session, Player* player) : ReplayGame(session, nullptr, player) {}
    void OnRender() override {}
};

}  // namespace

Verdict Verify(std::string_view text) {
    Verdict verdict;
    auto player = std::make_unique<Player>();
    std::string error;
    if (!player->Load(text, &error)) {
        verdict.reason = error;
        return verdict;
    }
    const Proof& proof = player->proof;
    if (proof.build != Build()) {
        verdict.reason = "made by build " + proof.build + ", this verifier plays build " + Build();
        return verdict;
    }
    static Global<Ref<MyGame>> game;
    {
        VerifierHost host;  // made before the globals are set, so the app module finds it
        lumen::InitGlobals();
        okra::InitGlobals();
        replay::Session idle;
        game = new VerifierGame(&idle, player.get());
        host.Start();
        for (int n = 0; n < kUpdatesBeforeRun + proof.updates && !player->Done() && !host.closed; ++n) {
            host.RunLoops(1);
        }
        verdict.score = static_cast<long long>(okra::plr.At(layout::kScore));
        verdict.awards = static_cast<long long>(okra::plr.At(layout::kAwards));
        verdict.updates = player->Update();
        game = nullptr;
    }
    if (!player->Done()) {
        verdict.reason = "the game never reached its menu to start the run";
    } else if (!player->Problem().empty()) {
        verdict.reason = player->Problem();
    } else if (verdict.score != proof.score) {
        verdict.reason = "the run scores " + std::to_string(verdict.score) + ", the proof claims " +
                         std::to_string(proof.score);
    } else if (verdict.awards != proof.awards) {
        verdict.reason = "the run earns " + std::to_string(verdict.awards) + " awards, the proof claims " +
                         std::to_string(proof.awards);
    } else {
        verdict.verified = true;
    }
    return verdict;
}

}  // namespace proof
