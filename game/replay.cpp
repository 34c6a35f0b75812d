// Recording writes, before each update, only what differs from the update before; playing keeps the
// accumulated state and puts all of it in the input device, so live input cannot disturb a replay.
#include "game/replay.h"

#include <algorithm>

#include "exchange/proof.h"
#include "game/readbounded.h"
#include "lumen/app.h"
#include "okra/okra.h"

namespace replay {

namespace {

using inputlines::Event;
using inputlines::InputState;
using lumen::input::InputDevice;

constexpr const char* kHeader = "cratecrawl-replay 1";
// Bit mask of the event kinds ParseEvent is told to accept in a recording, one bit per kind;
// kView, which proofs use, is not among them.
constexpr unsigned kRecordingKinds = 1u << Event::kSize | 1u << Event::kKey | 1u << Event::kChar |
                                     1u << Event::kMouse | 1u << Event::kTouch | 1u << Event::kJoy |
                                     1u << Event::kSeed;

// Record and Parse set this and the destructor clears it, so the session that most recently
// started recording or playing owns the framework's clock seeds.
Session* current = nullptr;  // the session whose clock seeds the framework draws

// okra::ClockSeed points here while a session is current: it hands the session the clock's
// milliseconds and gets back the seed to use.
int SessionClockSeed() { return current->ClockSeed(lumen::app::Millisecs()); }

}  // namespace

Session::~Session() {
    if (out) std::fclose(out);
    // Only the current session restores the plain clock, so destroying an older session does not
    // unhook a newer one.
    if (current == this) {
        current = nullptr;
        okra::ClockSeed = lumen::app::Millisecs;
    }
}

bool Session::Record(const std::string& path, std::string* error) {
    out = std::fopen(path.c_str(), "w");
    if (!out) {
        *error = "cannot write the recording " + path;
        return false;
    }
    std::fprintf(out, "%s\n", kHeader);
    current = this;
    okra::ClockSeed = SessionClockSeed;
    return true;
}

bool Session::Play(const std::string& path, std::string* error) {
    std::string text;
    return ReadBounded(path, kMaxRecordingBytes, "recording", &text, error) && Parse(text, error);
}

bool Session::Parse(const std::string& text, std::string* error) {
    // Parse is public, so text that did not come through ReadBounded is bounded here too.
    if (text.size() > kMaxRecordingBytes) {
        *error = "the recording is larger than " + std::to_string(kMaxRecordingBytes >> 20) + " MiB";
        return false;
    }
    size_t at = 0;
    std::string_view line;
    if (!proof::NextLine(text, &at, &line) || line != kHeader) {
        *error = "line 1: not a recording (expected \"" + std::string(kHeader) + "\")";
        return false;
    }
    std::vector<Event> read, readSeeds;
    // Counts every line, blank and comment lines included, so an error's line number matches the
    // file.
    int number = 1;
    while (proof::NextLine(text, &at, &line)) {
        ++number;
        std::string why;
        Event e;
        // Event lines are bounded as a proof's are: they are the same lines.
        if (line.size() > proof::kMaxLineBytes) {
            why = "longer than " + std::to_string(proof::kMaxLineBytes) + " bytes";
        } else if (line.empty() || line[0] == '#') {
            continue;
        } else if (inputlines::ParseEvent(line, kMaxRecordingUpdates, kRecordingKinds, &e, &why)) {
            (e.kind == Event::kSeed ? readSeeds : read).push_back(e);
            if (e.update > lastUpdate) lastUpdate = e.update;
            // Only the first size line in the text sets Width and Height, before the sort runs.
            if (e.kind == Event::kSize && width == 0) width = e.a, height = e.b;
            continue;
        }
        *error = "line " + std::to_string(number) + ": " + why;
        // events and seeds are replaced only after the whole text parses; this clears the bounds
        // gathered from the partial read.
        lastUpdate = -1, width = height = 0;
        return false;
    }
    // Scripts may list their updates out of order; within an update the lines keep theirs.
    auto byUpdate = [](const Event& l, const Event& r) { return l.update < r.update; };
    std::stable_sort(read.begin(), read.end(), byUpdate);
    std::stable_sort(readSeeds.begin(), readSeeds.end(), byUpdate);
    events = std::move(read);
    seeds = std::move(readSeeds);
    playing = true;
    current = this;
    okra::ClockSeed = SessionClockSeed;
    return true;
}

void Session::Write(const Event& event) { std::fprintf(out, "%s\n", inputlines::FormatEvent(event).c_str()); }

void Session::BeforeUpdate(InputDevice* device, int deviceWidth, int deviceHeight) {
    if (out) {
        InputState now = InputState::Capture(device);
        // width starts at 0, so the first recorded update writes a size line unless the device
        // reports a zero width.
        if (deviceWidth != width || deviceHeight != height) {
            width = deviceWidth, height = deviceHeight;
            Write({update, Event::kSize, width, height});
        }
        std::vector<Event> changes;
        inputlines::AppendChanges(last, now, update, &changes);
        for (const Event& e : changes) Write(e);
        // Flushing every update keeps the file complete up to the last update even if the process
        // ends without closing it.
        std::fflush(out);
        last = std::move(now);
        return;
    }
    if (!playing || Finished()) return;  // after the recording the player has the controls
    // Typed characters count only in the update whose lines carry them, while keys, pointer and
    // axes carry over.
    last.chars.clear();
    for (; nextEvent < events.size() && events[nextEvent].update <= update; ++nextEvent) {
        const Event& e = events[nextEvent];
        if (e.kind == Event::kSize) {
            width = e.a, height = e.b;
        } else {
            inputlines::ApplyEvent(e, &last);
        }
    }
    last.ApplyTo(device);
}

int Session::ClockSeed(int clock) {
    if (out) {
        Write({update, Event::kSeed, clock});
        return clock;
    }
    if (!playing) return clock;
    while (nextSeed < seeds.size() && seeds[nextSeed].update < update) ++nextSeed;
    if (nextSeed < seeds.size() && seeds[nextSeed].update == update) return seeds[nextSeed++].a;
    // A draw with no recorded seed for this update falls back to the live clock.
    return clock;
}

}  // namespace replay
