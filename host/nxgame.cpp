// The platform-neutral host: state, guarded dispatch, the fatal stop, the date and whole-file loads.
#include "host/nxgame.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "host/readfile.h"

// Set by every constructor, so the newest host is the one Game() returns.
NxGame* NxGame::_game;

NxGame::NxGame() { _game = this; }

NxGame::~NxGame() {
    // An older host being destroyed does not clear the pointer to a newer one.
    if (_game == this) _game = nullptr;
}

// std::_Exit runs no exit handlers or destructors and does not flush streams, hence the explicit
// flush before it.
void NxGame::Die(ThrowableObject* ex) {
    nxPrint(String("Vesper Runtime Error : Uncaught Vesper Exception"));
    nxPrint(ex ? ex->message : String());
    std::fflush(stdout);
    std::_Exit(-1);
}

// The delegate is marked before each step so that the collector keeps it while the host holds it.
void NxGame::gc_collect() {
    gc_mark_q(delegate);
    ::gc_collect();
}

void NxGame::StartGame() {
    // A second call does nothing, so StartGame reaches the delegate at most once.
    if (started) return;
    started = true;
    Dispatch([](NxGameDelegate* d) { d->StartGame(); });
}

void NxGame::SuspendGame() {
    // Suspend and resume reach the delegate only as alternating pairs after the start; a repeated
    // call is dropped.
    if (!started || suspended) return;
    suspended = true;
    Dispatch([](NxGameDelegate* d) { d->SuspendGame(); });
}

void NxGame::ResumeGame() {
    if (!started || !suspended) return;
    suspended = false;
    Dispatch([](NxGameDelegate* d) { d->ResumeGame(); });
}

void NxGame::UpdateGame() {
    // Updates stop while suspended, but rendering below still runs then.
    if (!started || suspended) return;
    Dispatch([](NxGameDelegate* d) { d->UpdateGame(); });
}

void NxGame::RenderGame() {
    if (!started) return;
    Dispatch([](NxGameDelegate* d) { d->RenderGame(); });
}

void NxGame::KeyEvent(int event, int data) {
    // Input events arriving before the start are dropped.
    if (!started) return;
    Dispatch([=](NxGameDelegate* d) { d->KeyEvent(event, data); });
}

void NxGame::MouseEvent(int event, int data, float x, float y) {
    if (!started) return;
    Dispatch([=](NxGameDelegate* d) { d->MouseEvent(event, data, x, y); });
}

void NxGame::TouchEvent(int event, int data, float x, float y) {
    if (!started) return;
    Dispatch([=](NxGameDelegate* d) { d->TouchEvent(event, data, x, y); });
}

void NxGame::MotionEvent(int event, int data, float x, float y, float z) {
    if (!started) return;
    Dispatch([=](NxGameDelegate* d) { d->MotionEvent(event, data, x, y, z); });
}

void NxGame::DiscardGraphics() {
    if (!started) return;
    Dispatch([](NxGameDelegate* d) { d->DiscardGraphics(); });
}

void NxGame::GetDate(Array<int> date) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections; the seventh element is
    // always 0.
    const int values[7] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min,         local.tm_sec,     0};
    // A shorter array gets only the leading fields; a longer one keeps its elements past the
    // seventh.
    for (int i = 0; i < 7 && i < date.Length(); ++i) date[i] = values[i];
}

std::FILE* NxGame::OpenFile(const String& path, const String& mode) {
    String file = PathToFilePath(path);
    // An empty mapped path opens nothing.
    if (file.Length() == 0) return nullptr;
    // Any read mode goes through NxOpenRegularFile, which refuses non-regular files; every other
    // mode is a plain fopen.
    if (mode.StartsWith(String("r"))) return NxOpenRegularFile(file.ToUtf8().c_str());
    return std::fopen(file.ToUtf8().c_str(), mode.ToUtf8().c_str());
}

String NxGame::LoadString(const String& path) {
    std::FILE* f = OpenFile(path, String("rb"));
    if (!f) return String();
    String text = String::Load(f);
    std::fclose(f);
    return text;
}

unsigned char* NxGame::LoadData(const String& path, int* length) {
    std::FILE* f = OpenFile(path, String("rb"));
    if (!f) return nullptr;
    // Chunks until a short read, then one block of the total size.
    constexpr size_t kChunk = 4096;
    std::vector<unsigned char*> chunks;
    size_t total = 0;
    for (;;) {
        auto* chunk = static_cast<unsigned char*>(std::malloc(kChunk));
        if (!chunk) dbg_error("Out of memory");
        // A short read marks the end or a read error; a file whose size is a multiple of 4096 ends
        // with one more chunk read that returns 0.
        size_t n = std::fread(chunk, 1, kChunk, f);
        chunks.push_back(chunk);
        total += n;
        if (n < kChunk) break;
    }
    std::fclose(f);
    // An empty file still gets a one-byte block, so success returns non-null with a length of 0.
    auto* data = static_cast<unsigned char*>(std::malloc(total > 0 ? total : 1));
    if (!data) dbg_error("Out of memory");
    size_t remaining = total;
    for (unsigned char* chunk : chunks) {
        // Example: 10000 bytes give chunks of 4096, 4096 and 1808; the last copy takes only the
        // remaining 1808.
        size_t n = remaining < kChunk ? remaining : kChunk;
        std::copy(chunk, chunk + n, data + (total - remaining));
        remaining -= n;
        std::free(chunk);
    }
    // The length is left unset when the file is too large.
    if (total > static_cast<size_t>(INT32_MAX)) {  // beyond what a length can say: no data
        std::free(data);
        return nullptr;
    }
    *length = static_cast<int>(total);
    // The collector is told of the bytes held outside it.
    gc_ext_malloced(static_cast<int64_t>(total));
    return data;
}
