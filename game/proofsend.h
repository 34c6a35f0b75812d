// Sending run proofs to the score server: POST SERVER/runs with the proof as text/plain, one request at
// a time with the score exchange's 15 s timeout. A proof that cannot be sent waits as a file in the
// working directory (the game's data directory), at most kQueued of them with the oldest dropped first,
// and goes at the next start. Nothing of this shows in the game; its completions arrive on the main
// thread from the plinth event polling.
#pragma once

#include <string>
#include <vector>

#include "game/proofplay.h"
#include "game/replaygame.h"
#include "plinth/httprequest.h"
#include "runtime/vesper.h"

class ProofSender : public Object, public plinth::IOnHttpRequestComplete {
public:
    static constexpr int kQueued = 8;
    static constexpr const char* kPrefix = "unsent-run-";
    static constexpr const char* kSuffix = ".proof";

    void mark() override;

    // Sends `text` now, or queues it when a request is in flight.
    void Submit(const std::string& text);
    // Sends the oldest queued proof, if any and if nothing is in flight.
    void SendQueued();
    void OnHttpRequestComplete(plinth::HttpRequest* req) override;

    bool Busy() const { return request != nullptr; }
    // The queued files, oldest first.
    static std::vector<std::string> Queued();

private:
    void Post(const std::string& text, const std::string& queuedAs);
    // Writes `text` as the newest queue file, whole or not at all, then drops the oldest beyond kQueued.
    static void Enqueue(const std::string& text);

    Ref<plinth::HttpRequest> request;
    std::string sending, sendingFile;  // the proof in flight and its queue file, if it has one
};

// The game as the executable runs it: the session around each update, and every run's proof recorded
// and, when the run scored and the player has entered a name, sent. Proofs queued by an earlier start
// go when the game starts.
class SendingGame : public replay::ReplayGame {
public:
    SendingGame(replay::Session* session, proof::Player* player);
    void mark() override;
    void OnCreate() override;

    proof::Recorder proofs;
    Ref<ProofSender> sender;
};
