// Queue files are named by a sequence number, so the oldest is the lowest; a queued proof leaves the
// queue once the server has taken it (202) or refused it for good (400: sending it again cannot help).
#include "game/proofsend.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "game/mygame.h"
#include "game/proof.h"
#include "game/readbounded.h"
#include "host/atomicfile.h"
#include "okra/okra.h"

namespace {

constexpr int kRequestTimeoutMs = 15000;
constexpr int kAccepted = 202, kRefused = 400;

// The sequence number of a queue file's name, or -1 for any other name.
long long Sequence(const std::string& name) {
    std::string prefix = ProofSender::kPrefix, suffix = ProofSender::kSuffix;
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return -1;
    }
    std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    return std::stoll(digits);
}

}  // namespace

void ProofSender::mark() {
    Object::mark();
    gc_mark_q(request);
}

std::vector<std::string> ProofSender::Queued() {
    std::vector<std::pair<long long, std::string>> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
        std::string name = entry.path().filename().string();
        long long n = Sequence(name);
        if (n >= 0 && entry.is_regular_file(error)) found.push_back({n, name});
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& [n, name] : found) names.push_back(name);
    return names;
}

void ProofSender::Enqueue(const std::string& text) {
    std::vector<std::string> queued = Queued();
    long long next = queued.empty() ? 1 : Sequence(queued.back()) + 1;
    // A full disk keeps the queue as it was: a proof cut short would only be refused by the server.
    std::string name = kPrefix + std::to_string(next) + kSuffix;
    if (NxReplaceFile(name.c_str(), text.data(), text.size()) != 0) return;
    // The newest kQueued stay: this one and all but kQueued - 1 of those before it.
    std::error_code error;
    for (size_t n = 0; n + kQueued <= queued.size(); ++n) std::filesystem::remove(queued[n], error);
}

void ProofSender::Submit(const std::string& text) {
    if (Busy()) {
        Enqueue(text);
    } else {
        Post(text, "");
    }
}

void ProofSender::SendQueued() {
    if (Busy()) return;
    std::vector<std::string> queued = Queued();
    if (queued.empty()) return;
    std::string text, error;
    if (!ReadBounded(queued.front(), proof::kMaxBytes, "proof", &text, &error)) {
        std::error_code ignored;
        std::filesystem::remove(queued.front(), ignored);
        return;
    }
    Post(text, queued.front());
}

void ProofSender::Post(const std::string& text, const std::string& queuedAs) {
    sending = text;
    sendingFile = queuedAs;
    request = new plinth::HttpRequest(String("POST"), ScoreServer + String("/runs"), this);
    request->SetTimeout(kRequestTimeoutMs);
    request->Send(
        String::Load(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())),
        String("text/plain"));
}

void ProofSender::OnHttpRequestComplete(plinth::HttpRequest* req) {
    if (req != request) return;
    request = nullptr;
    int status = req->Status();
    bool settled = status == kAccepted || status == kRefused;
    if (sendingFile.empty() && !settled) Enqueue(sending);
    if (!sendingFile.empty() && settled) {
        std::error_code ignored;
        std::filesystem::remove(sendingFile, ignored);
    }
    sending.clear();
    // After a proof the server took, the next one waiting goes; after a failure they wait for next start.
    if (settled) SendQueued();
}

SendingGame::SendingGame(replay::Session* session, proof::Player* player)
    : ReplayGame(session, &proofs, player), sender(new ProofSender) {
    proofs.onFinished = [this](const proof::Proof& run) {
        bool named = okra::OKRA_AllowName != 0 && okra::MyName() != String("Enter Name   ");
        if (run.score > 0 && named) sender->Submit(proof::Write(run));
    };
}

void SendingGame::mark() {
    ReplayGame::mark();
    gc_mark_q(sender);
}

void SendingGame::OnCreate() {
    DBG_FRAME("SendingGame.OnCreate", this);
    ReplayGame::OnCreate();
    sender->SendQueued();
}
