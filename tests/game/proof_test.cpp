// Run proofs end to end on the headless host: a session of three runs (Easy, Normal, Hard) played with
// scripted keys, each run's proof verified by the cratecrawl-verify executable to the score the session
// saw, the third run's proof played again in a fresh game to the same world, and doctored proofs
// rejected with their reasons.
#include <GLFW/glfw3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/proof.h"
#include "game/proofplay.h"
#include "game/proofsend.h"
#include "game/readbounded.h"
#include "game/replaygame.h"
#include "lumen/lumen.h"
#include "tests/game/game_fixture.h"
#include "tests/support/child.h"
#include "tests/support/loopback.h"

using namespace layout;
using namespace okra;
using namespace std::chrono_literals;

namespace {

// A listener that takes every request's head and body and answers each with `reply`.
class RunsServer {
public:
    // One captured request: `head` is everything before the blank line that ends the headers, and
    // `body` is everything received after it.
    struct Request {
        std::string head, body;
    };
    // ListenOnLoopback fills `port`, which Url and the tests read later. The worker serves one
    // connection at a time, each to completion, until accept fails.
    explicit RunsServer(std::string reply) {
        listener = ListenOnLoopback(port);
        EXPECT_GE(listener, 0);
        // `reply` is captured by value, so the thread keeps its own copy after the constructor's
        // argument is gone.
        worker = std::thread([this, reply] {
            for (;;) {
                int peer = accept(listener, nullptr, nullptr);
                // accept fails once the destructor shuts the listener down, and that is the only
                // way the worker ends.
                if (peer < 0) return;
                std::string data;
                char buf[4096];
                size_t headEnd = std::string::npos, length = 0;
                // Reads until the whole head and Content-Length bytes of body have arrived, or
                // until the peer closes.
                for (;;) {
                    // The head's end is searched for only until it is found, and the length is
                    // parsed once. Without a Content-Length header the length stays 0, so the
                    // request ends at the blank line. For example, a head ending at offset 100
                    // with Content-Length 50 stops once 154 bytes are held.
                    if (headEnd == std::string::npos &&
                        (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                        std::smatch m;
                        std::string head = data.substr(0, headEnd);
                        if (std::regex_search(head, m, std::regex("Content-Length: ([0-9]+)")))
                            length = std::stoul(m[1]);
                    }
                    if (headEnd != std::string::npos && data.size() >= headEnd + 4 + length) break;
                    ssize_t n = recv(peer, buf, sizeof buf, 0);
                    // A closed or failed receive keeps whatever arrived so far.
                    if (n <= 0) break;
                    data.append(buf, static_cast<size_t>(n));
                }
                // A connection that closes before a complete head is not recorded, but it still
                // gets the reply.
                if (headEnd != std::string::npos) {
                    std::lock_guard<std::mutex> lock(mutex);
                    requests.push_back({data.substr(0, headEnd), data.substr(headEnd + 4)});
                }
                // MSG_NOSIGNAL keeps a peer that has already gone from raising SIGPIPE in the test
                // process.
                send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
                close(peer);
            }
        });
    }
    // shutdown wakes the worker's blocked accept so that join can return; joining first would wait
    // forever.
    ~RunsServer() {
        shutdown(listener, SHUT_RDWR);
        close(listener);
        worker.join();
    }
    // The proofs posted (the score exchange's GETs go to the same server).
    std::vector<Request> Requests() {
        // The worker appends concurrently, so the list is filtered under the same lock.
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Request> posts;
        for (const Request& r : requests) {
            // rfind at position 0 tests for a prefix, so only requests whose first line is a POST
            // count.
            if (r.head.rfind("POST ", 0) == 0) posts.push_back(r);
        }
        return posts;
    }
    String Url() const { return String(("http://127.0.0.1:" + std::to_string(port)).c_str()); }

    // Stays 0 until ListenOnLoopback in the constructor picks a port.
    int port = 0;

private:
    int listener = -1;
    std::mutex mutex;
    std::vector<Request> requests;
    std::thread worker;
};

// An address where nothing listens.
String Nowhere() {
    // Opens a listener only to learn a free loopback port, then closes it so connections there are
    // refused.
    int port = 0, s = ListenOnLoopback(port);
    close(s);
    return String(("http://127.0.0.1:" + std::to_string(port)).c_str());
}

// What the session held when a run returned to the menu.
struct Finished {
    // `text` is the proof as written. `plr`, `obj` and `bul` are copies of the game's arrays taken
    // when the run finished, before the next run changes them.
    std::string text;
    proof::Proof proof;
    std::vector<float> plr, obj, bul;
};

// Runs cratecrawl-verify on `args` (files in the working directory, or "-" with `input`).
ChildResult RunVerifier(const std::vector<std::string>& args, const std::string& input = "") {
    // The lambda runs as the child, and `input` is given to it for "-" to read.
    return RunChild(
        [&] {
            // argv[0] is the executable's path. The const_casts only satisfy execv's char*
            // parameter; nothing writes through them.
            std::vector<char*> argv{const_cast<char*>(CC_VERIFY_EXE)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(CC_VERIFY_EXE, argv.data());
            // Reached only when execv fails; 127 marks that case, and _exit ends the child without
            // running exit handlers.
            _exit(127);
        },
        input, 120);
}

// The temporary stream is flushed and closed at the end of the full expression, so the file is
// complete before its name is returned for a verifier's argument list.
std::string Save(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
    return name;
}

// `text` with the first line matching `pattern` replaced by `line`.
std::string Edited(const std::string& text, const std::string& pattern, const std::string& line) {
    // With multiline, ^ and $ match at line boundaries, so `pattern` must match a whole line.
    std::regex re("^" + pattern + "$", std::regex::multiline);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, re)) << pattern;
    // Only the first match is replaced. For example, "a\nclaim 5 1\nb" edited with "claim .*" and
    // "claim 6 1" gives "a\nclaim 6 1\nb".
    return m.prefix().str() + line + m.suffix().str();
}

class Proofs : public GameTest {
protected:
    // Releases the game held in the global and restores the score server that tests point
    // elsewhere.
    ~Proofs() override {
        keep = nullptr;
        ScoreServer = savedServer;
    }

    // The game with a proof recorder, driven by window events from the menu on; with `sending`, the
    // game as the executable makes it, which also sends its proofs.
    void Start(bool sending = false) {
        // Both libraries' globals are reset before a game is made, so each test starts from fresh
        // state.
        lumen::InitGlobals();
        okra::InitGlobals();
        // Snapshots the proof and the world arrays at the moment a run finishes; the checks later
        // compare against these copies.
        auto keepRun = [this](const proof::Proof& p) {
            runs.push_back({proof::Write(p), p, std::vector<float>(plr.begin(), plr.end()),
                            std::vector<float>(obj.begin(), obj.end()),
                            std::vector<float>(game->bul.begin(), game->bul.end())});
        };
        if (sending) {
            SendingGame* g = new SendingGame(&idle, nullptr);
            // Wraps the sending game's own handler, so each run is kept first and still sent.
            g->proofs.onFinished = [keepRun, send = g->proofs.onFinished](const proof::Proof& p) {
                keepRun(p);
                send(p);
            };
            // `keep` holds the game in a global reference so it outlives this function.
            keep = game = g;
        } else {
            recorder.onFinished = keepRun;
            keep = game = new replay::ReplayGame(&idle, &recorder);
        }
        StartAndLoad();
    }
    // Names the player as if typed on the name-entry screen.
    static void Name(const std::string& name) {
        // Sixteen slots, each holding a character minus 32, with zeros after the name. "Tester"
        // fills slots 0 to 5 with 52, 69, 83, 84, 69, 82 and zeros the other ten.
        for (int i = 0; i < 16; ++i)
            OKRA_Username.At(i) = i < static_cast<int>(name.size()) ? name[i] - 32 : 0;
    }
    // Runs updates in real time until `done` (or five seconds have passed).
    template <class Done>
    void Await(Done done) {
        // A wall-clock bound: work done outside the update loop proceeds in real time, so a `done`
        // that stays false waits the full five seconds.
        auto end = std::chrono::steady_clock::now() + 5s;
        while (!done() && std::chrono::steady_clock::now() < end) {
            Updates(1);
            std::this_thread::sleep_for(5ms);
        }
    }

    // From the title or the difficulty menu into a run of `difficulty` (0 Easy, 1 Normal, 2 Hard).
    void StartRun(int difficulty) {
        // Ten updates let the menu settle before keys are read.
        Updates(10);
        // Menu position 2 is the difficulty menu; from the title, Enter opens it.
        if (OKRA_MenuPos.At(0) != 2) Tap(GLFW_KEY_ENTER), Updates(10);
        // Sets the difficulty cursor directly instead of stepping to it with keys.
        OKRA_MenuPos.At(2) = difficulty;
        Tap(GLFW_KEY_ENTER);
        // Gives the run up to 100 updates to begin.
        for (int n = 0; n < 100 && OKRA_GameMode != kModePlaying; ++n) Updates(1);
        ASSERT_EQ(OKRA_GameMode, kModePlaying);
        // The game type counts from 1, so Easy (0) is type 1.
        ASSERT_EQ(OKRA_GameType, difficulty + 1);
    }

    // Fires while walking a square, a side every 100 updates, then quits from the pause menu.
    void PlayAndQuit(int updates) {
        // Right, down, left, up: a square walked clockwise.
        const int sides[] = {GLFW_KEY_RIGHT, GLFW_KEY_DOWN, GLFW_KEY_LEFT, GLFW_KEY_UP};
        // Z stays held for the whole walk, so the player fires throughout.
        host.PressKey(GLFW_KEY_Z);
        // With 1200 updates this walks 12 sides, three laps, unless the run ends first.
        for (int n = 0; n * 100 < updates && OKRA_EndofGame == 0; ++n) {
            host.PressKey(sides[n % 4]);
            Updates(100);
            host.ReleaseKey(sides[n % 4]);
        }
        host.ReleaseKey(GLFW_KEY_Z);
        Updates(2);
        // A run that ended by itself returns to the menu on its own. Otherwise Escape pauses, Up
        // moves to the quit item and Z chooses it.
        if (OKRA_EndofGame == 0) {
            Tap(GLFW_KEY_ESCAPE, 2), Updates(5);
            Tap(GLFW_KEY_UP, 2), Updates(5);
            Tap(GLFW_KEY_Z, 2);
        }
        // Allows up to 300 updates to get back to the menu.
        for (int n = 0; n < 300 && OKRA_GameMode != kModeMenu; ++n) Updates(1);
        ASSERT_EQ(OKRA_GameMode, kModeMenu);
    }

    // A session of three runs, the later ones inheriting more than a fresh start would give them.
    void ThreeRuns() {
        Start();
        // Each run gets its own seed, so each plays a different level.
        UseSeed(4242);
        StartRun(0);
        PlayAndQuit(1200);
        UseSeed(6262);
        StartRun(1);
        PlayAndQuit(1200);
        // What a long session leaves behind: shots frozen in flight, the left stick inverted.
        for (int b : {2, 7}) {
            // Record b starts at b times the record size; shot 2 is frozen at x 302 and shot 7 at
            // x 307.
            float* r = &game->bul.At(b * kBulletSize);
            r[kShotState] = 2, r[kShotX] = 300.0f + b, r[kShotY] = 200.5f, r[kShotVX] = 0.25f,
            r[kShotVY] = -1.5f;
            r[kShotDir] = 1;
        }
        // The first test expects this to appear in the third proof as its "setting 11 1" line.
        OKRA_Set.At(kSetInvertLeft) = 1;
        UseSeed(7373);
        StartRun(2);
        PlayAndQuit(1200);
        // One Finished per run, appended by keepRun.
        ASSERT_EQ(runs.size(), 3u);
    }

    // Captured when the fixture is built, before any test changes it.
    String savedServer = ScoreServer;
    // A session with no input, given to the game as its event source.
    replay::Session idle;
    proof::Recorder recorder;
    std::vector<Finished> runs;
    // A static global reference that keeps the game alive beyond the function that made it.
    static inline Global<Ref<MyGame>> keep;
};

TEST_F(Proofs, EachRunOfASessionVerifiesToItsScore) {
    ThreeRuns();
    std::vector<std::string> files;
    for (size_t r = 0; r < runs.size(); ++r) {
        const Finished& run = runs[r];
        // Runs were played Easy, Normal, Hard, so the proof's difficulty equals the index.
        EXPECT_EQ(run.proof.difficulty, static_cast<int>(r));
        // The claimed score must equal the player's score field at the moment the run finished.
        EXPECT_EQ(run.proof.score, static_cast<long long>(run.plr[kScore]));
        EXPECT_GT(run.proof.score, 0) << "run " << r << " scored";
        files.push_back(Save("run-" + std::to_string(r + 1) + ".proof", run.text));
    }
    EXPECT_NE(runs[2].proof.state.maxSpawn, 0) << "the third run inherits the second's monster slots";
    // The two shots frozen before the third run are carried into its proof.
    EXPECT_EQ(runs[2].proof.state.bullets.size(), 2u);
    // The inverted left stick shows up as a setting line.
    EXPECT_NE(runs[2].text.find("\nsetting 11 1\n"), std::string::npos);
    // The tenth run's proof is as short as the run: no trace of the menus or the runs before it.
    EXPECT_EQ(runs[2].proof.events.front().update, 0);
    // The run lasted 1200 updates plus the quit, so a proof shorter than 1500 updates holds only
    // this run.
    EXPECT_LT(runs[2].proof.updates, 1500);

    // One verifier process checks all three files; exit code 0 means every one verified.
    ChildResult verified = RunVerifier(files);
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    std::vector<std::string> lines;
    // The verifier prints one line per file, in argument order: name, score, awards, updates, then
    // "verified".
    for (size_t r = 0; r < runs.size(); ++r) {
        const proof::Proof& p = runs[r].proof;
        lines.push_back(files[r] + " score " + std::to_string(p.score) + " awards " +
                        std::to_string(p.awards) + " updates " + std::to_string(p.updates) + " verified");
    }
    EXPECT_EQ(verified.out, lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");
}

TEST_F(Proofs, TheThirdRunPlaysAgainToTheSameWorldOnAnotherHost) {
    ThreeRuns();
    const Finished& third = runs[2];
    auto player = std::make_unique<proof::Player>();
    std::string error;
    ASSERT_TRUE(player->Load(third.text, &error)) << error;
    // A second headless host whose clock is offset by 987.25 from this one. The replay must not
    // depend on the host's clock.
    auto other = std::make_unique<NxHeadlessGame>();
    other->clock = host.clock + 987.25;
    lumen::InitGlobals();
    okra::InitGlobals();
    UseSeed(1);  // any clock seed but the proof's would make another level
    // An empty session: the player alone supplies the input.
    replay::Session none;
    // The player takes the recorder's place, so the proof's events drive this game.
    keep = game = new replay::ReplayGame(&none, nullptr, player.get());
    other->Start();
    // Up to 2000 loops, well past the under-1500 updates the run needed.
    for (int n = 0; n < 2000 && !player->Done(); ++n) other->RunLoops(1);
    ASSERT_TRUE(player->Done());
    // An empty problem means the player found no disagreement with the proof.
    EXPECT_EQ(player->Problem(), "");
    EXPECT_EQ(player->Update(), third.proof.updates);
    EXPECT_TRUE(std::vector<float>(plr.begin(), plr.end()) == third.plr);
    std::vector<float> objNow(obj.begin(), obj.end());
    // Finds the first monster field that differs, so a failure names its index and both values.
    auto differs = std::mismatch(objNow.begin(), objNow.end(), third.obj.begin());
    EXPECT_TRUE(differs.first == objNow.end()) << "monster field " << differs.first - objNow.begin() << ": "
                                               << *differs.first << " against " << *differs.second;
    // Shots in flight alike; a free record's other fields are whatever its last shot left.
    for (int b = 0; b < kBullets; ++b) {
        int i = b * kBulletSize;
        EXPECT_EQ(game->bul.At(i + kShotState), third.bul[i + kShotState]) << "shot " << b;
        // A free record's other fields are not compared.
        if (third.bul[i + kShotState] == 0) continue;
        // Compares every field after the state, up to and including the direction.
        for (int f = 1; f <= kShotDir; ++f) EXPECT_EQ(game->bul.At(i + f), third.bul[i + f]) << "shot " << b;
    }
}

TEST_F(Proofs, DoctoredProofsAreRejectedWithTheirReason) {
    ThreeRuns();
    // The second run (Normal, seed 6262) is the one doctored.
    const Finished& run = runs[1];
    const proof::Proof& p = run.proof;
    std::string claim = "claim " + std::to_string(p.score) + " " + std::to_string(p.awards);
    // The first walk to the right goes left instead.
    std::string walk = std::regex_replace(run.text, std::regex("\n([0-9]+) key 39 1 1\n"),
                                          "\n$1 key 37 1 1\n", std::regex_constants::format_first_only);
    // Fails if the proof had no such press, which would leave this case testing nothing.
    ASSERT_NE(walk, run.text);
    struct Case {
        std::string name, text, reason;
    } cases[] = {
        {"point.proof",
         Edited(run.text, "claim .*",
                "claim " + std::to_string(p.score + 1) + " " + std::to_string(p.awards)),
         "rejected the run scores " + std::to_string(p.score) + ", the proof claims " +
             std::to_string(p.score + 1)},
        {"awards.proof",
         Edited(run.text, "claim .*",
                "claim " + std::to_string(p.score) + " " + std::to_string(p.awards + 1)),
         "rejected the run earns " + std::to_string(p.awards) + " awards, the proof claims " +
             std::to_string(p.awards + 1)},
        {"seed.proof", Edited(run.text, "0 seed 6262\n0 seed 6262", "0 seed 6262\n0 seed 6263"),
         "rejected the run scores "},
        {"input.proof", walk, "rejected the run scores "},
        {"newer.proof", Edited(run.text, "cratecrawl-proof 1", "cratecrawl-proof 2"),
         "rejected proof version 2 is newer than this verifier (1)"},
        {"build.proof", Edited(run.text, "build .*", "build 0.9"),
         "rejected made by build 0.9, this verifier plays build "},
        {"early.proof", Edited(run.text, "updates .*", "updates " + std::to_string(p.updates + 50)),
         "rejected the run returns to the menu at update " + std::to_string(p.updates - 1)},
    };
    std::vector<std::string> files;
    // Every doctored proof goes to a single verifier run.
    for (const Case& c : cases) files.push_back(Save(c.name, c.text));
    ChildResult result = RunVerifier(files);
    // Exit code 1 means at least one proof was rejected.
    EXPECT_EQ(result.exitCode, 1);
    std::istringstream out(result.out);
    std::string line;
    // Lines come back in argument order. The seed and input cases check only the start of the
    // reason, since the score their changed play reaches is not known here.
    for (const Case& c : cases) {
        ASSERT_TRUE(std::getline(out, line)) << result.out << result.err;
        EXPECT_EQ(line.rfind(c.name + " score ", 0), 0u) << line;
        EXPECT_NE(line.find(" " + c.reason), std::string::npos) << line << "\nexpected: " << c.reason;
    }
    // A doctored claim is still played: the line gives what the run really scored.
    EXPECT_EQ(result.out.substr(0, result.out.find('\n'))
                  .find("point.proof score " + std::to_string(p.score) + " "),
              0u);
}

// A proof's header, then `body`.
std::string Proof(const std::string& body, const std::string& updates = "updates 600\n") {
    return "cratecrawl-proof 1\ngame 545\nbuild " + proof::Build() +
           "\nplayer 20240101000000001 Pat\ndifficulty 1\n" + "claim 5 1\n" + updates + body;
}

TEST(ProofText, HostileProofsAreRefusedWithTheirReasonBeforeAnythingPlays) {
    // A view at update 0, which a body needs before its events.
    const std::string view = "0 view 800 600 0.8\n";
    struct Case {
        std::string text, error;
    } cases[] = {
        {"hello\n", "not a run proof"},
        {"cratecrawl-proof one\n", "not a run proof (its version word is \"cratecrawl-proof one\")"},
        {"cratecrawl-proof 7\ngame 545\n", "proof version 7 is newer than this verifier (1)"},
        {"cratecrawl-proof 1\ngame 545\nbuild 1", "no \"player\" line"},  // truncated
        {Proof(view).substr(0, Proof(view).find("claim")), "no \"claim\" line"},
        {Proof(view, "updates 432001\n"), "line 7: \"updates 432001\": 1..432000 updates"},
        {Proof(view, "updates 0\n"), "line 7: \"updates 0\": 1..432000 updates"},
        {Proof(view, ""), "no \"updates\" line"},
        {Proof(view + "600 key 13 1 1\n"), "line 9: \"600 key 13 1 1\": the update must be 0..599"},
        {Proof(view + "5 key 13 1 1\n4 key 13 0 0\n"), "line 10: update 4 after update 5"},
        {Proof(view + "spawn 3\n"), "line 9: \"spawn 3\" after the updates' lines"},
        {Proof("claim 1 1\n" + view), "line 8: a second \"claim\" line"},
        {Proof("5 key 13 1 1\n"), "no view for update 0"},
        {Proof("spawn 1001\n" + view), "line 8: \"spawn 1001\": 0..1000 slots"},
        {Proof("monster 2000000 1 300 300 0 0 0 1 0 0 0\n" + view), "line 8: \"monster 2000000"},
        {Proof("monster 600 3 0 5 -0.5 0 0 0 0 0 0\n" + view), "line 8: \"monster 600 3 0 5"},
        {Proof("monster 600 3 300 300 0 0 0 3 1e9 0 0\n" + view), "line 8: \"monster 600 3 300 300"},
        {Proof("bullet 11 1 0 0 0 0 1\n" + view), "line 8: \"bullet 11"},
        {Proof("bullet 0 1 nan 0 0 0 1\n" + view), "line 8: \"bullet 0 1 nan"},
        {Proof("analog 0 nan 0\n" + view), "line 8: \"analog 0 nan 0\": a block 0..4"},
        {Proof("setting 21 -100\n" + view), "line 8: \"setting 21 -100\": slots 0, 1 and 21 hold 0..10"},
        {Proof("setting 5 3\n" + view), "line 8: \"setting 5 3\": slots 0, 1 and 21"},
        {Proof("kdis 1 1\n" + view), "line 8: \"kdis 1 1\": 50 latches"},
        {Proof("pad 99999999999 0 0 0 0 0 0 0\n" + view), "line 8: \"pad 99999999999"},
        {Proof("0 view 800 600 nan\n"), "line 8: cannot read \"0 view 800 600 nan\""},
        {Proof("0 view 100000 600 1\n"), "line 8: \"0 view 100000 600 1\": the view must be 16..4096"},
        {Proof(view + "3 key 600 1 1\n"), "line 9: \"3 key 600 1 1\": a key must be 0..511"},
        {Proof(view + "3 key 115 1 1\n"), "line 9: F4 ends the program, so no finished run presses it"},
        {Proof(view + "3 key 13 1 99999\n"), "line 9: \"3 key 13 1 99999\": a key must be"},
        {Proof(view + "3 joy 0 0 nan 0 0\n"), "line 9: cannot read"},
        {Proof(view + "3 size 640 480\n"), "line 9: cannot read \"3 size 640 480\""},
        {Proof(view + "\n"), "line 9: an empty line"},
        {Proof(view + "3 char 65 " + std::string(600, '0') + "\n"), "line 9: longer than 512 bytes"},
        {Proof(view) + std::string(proof::kMaxBytes, '#'), "larger than 4 MiB"},
        {Edited(Proof(view), "player .*", "player 123 Pat"),
         "line 4: \"player 123 Pat\": the user id is 17 digits"},
        {Edited(Proof(view), "player .*", "player 20240101000000001 P\tt"),
         "line 4: \"player 20240101000000001 P\tt\": the name"},
        {Edited(Proof(view), "claim .*", "claim -5 1"), "line 6: \"claim -5 1\": a score and an award count"},
        {Edited(Proof(view), "game .*", "game 546"), "a proof of game 546, not 545"},
    };
    // Each case must fail, and the error must begin with the expected text, so a case may give
    // only the start of a message.
    for (const Case& c : cases) {
        proof::Proof p;
        std::string error;
        EXPECT_FALSE(proof::Parse(c.text, &p, &error)) << c.text.substr(0, 300);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error << "\nexpected: " << c.error;
    }
    // The unaltered header with a view parses, so each failure above comes from that case's own
    // change.
    proof::Proof p;
    std::string error;
    EXPECT_TRUE(proof::Parse(Proof(view), &p, &error)) << error;
}

TEST_F(Proofs, TheVerifierRefusesWhatItCannotReadAndStopsARunThatNeverEnds) {
    ThreeRuns();
    // Uses the second run's proof.
    const std::string& text = runs[1].text;
    Save("half.proof", text.substr(0, text.size() / 2));
    // The run's input cut before the press that quits from the pause menu: it stays paused to its bound.
    std::string endless = text.substr(0, text.rfind("\n", text.rfind(" key 90 1 1")) + 1);
    // With 3000 updates the verifier plays to update 2999 while the run stays paused.
    Save("endless.proof", Edited(endless, "updates .*", "updates 3000"));
    // A valid proof padded past the byte limit.
    Save("big.proof", text + std::string(proof::kMaxBytes, '#'));
    // missing.proof does not exist, and "-" reads "hello\n" from the child's input.
    ChildResult result =
        RunVerifier({"half.proof", "endless.proof", "big.proof", "missing.proof", "-"}, "hello\n");
    EXPECT_EQ(result.exitCode, 1);
    std::istringstream out(result.out);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(out, line)) lines.push_back(line);
    // Each argument gets one line, even the ones that cannot be read.
    ASSERT_EQ(lines.size(), 5u) << result.out << result.err;
    EXPECT_EQ(lines[0].rfind("half.proof score ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" rejected "), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("endless.proof score ", 0), 0u) << lines[1];
    std::string bound =
        " updates 3000 rejected the run has not returned to the menu by its last update (2999)";
    // Compares the line's ending; min keeps substr valid when the line is shorter than the
    // expected text.
    EXPECT_EQ(lines[1].substr(lines[1].size() - std::min(lines[1].size(), bound.size())), bound) << lines[1];
    EXPECT_EQ(lines[2],
              "big.proof score 0 awards 0 updates 0 rejected the proof big.proof is larger than 4 MiB");
    EXPECT_EQ(lines[3],
              "missing.proof score 0 awards 0 updates 0 rejected cannot read the proof missing.proof (not a "
              "regular file)");
    EXPECT_EQ(
        lines[4],
        "- score 0 awards 0 updates 0 rejected not a run proof (it does not begin \"cratecrawl-proof 1\")");
    // No arguments gives 2, distinct from the 1 of a rejection.
    EXPECT_EQ(RunVerifier({}).exitCode, 2);
}

TEST_F(Proofs, ARunThatScoresGoesToTheServerAsItsProofOnlyUnderAName) {
    // The server accepts each proof with a 202.
    RunsServer server("HTTP/1.0 202 Accepted\r\nContent-Type: text/plain\r\n\r\n1\n");
    ScoreServer = server.Url();
    Start(true);
    UseSeed(6262);
    StartRun(1);
    PlayAndQuit(600);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_GT(runs[0].proof.score, 0);
    // Always false, so this waits the full five seconds, time enough for any send to arrive.
    Await([] { return false; });
    EXPECT_TRUE(server.Requests().empty()) << "no name entered, nothing sent";

    // Only now is a name set; the next run is the one expected to be sent.
    Name("Tester");
    StartRun(1);
    PlayAndQuit(600);
    ASSERT_EQ(runs.size(), 2u);
    // Waits until the sent proof reaches the server.
    Await([&] { return !server.Requests().empty(); });
    std::vector<RunsServer::Request> sent = server.Requests();
    ASSERT_EQ(sent.size(), 1u);
    // The request line alone: a POST to /runs.
    EXPECT_EQ(sent[0].head.substr(0, sent[0].head.find("\r\n")), "POST /runs HTTP/1.0");
    EXPECT_NE(sent[0].head.find("Content-Type: text/plain\r\n"), std::string::npos) << sent[0].head;
    // The body is the proof text byte for byte.
    EXPECT_EQ(sent[0].body, runs[1].text);
    // The player line carries this machine's user id and the name entered.
    EXPECT_NE(sent[0].body.find("\nplayer " + MyUserID().ToUtf8() + " Tester\n"), std::string::npos);
    // An accepted proof leaves nothing queued.
    EXPECT_TRUE(ProofSender::Queued().empty());
}

TEST_F(Proofs, AProofTheServerCannotTakeWaitsForTheNextStart) {
    // Connections are refused, so the send fails.
    ScoreServer = Nowhere();
    Start(true);
    Name("Tester");
    UseSeed(6262);
    StartRun(1);
    PlayAndQuit(600);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_GT(runs[0].proof.score, 0);
    // The refused proof is written to the queue.
    Await([] { return !ProofSender::Queued().empty(); });
    ASSERT_EQ(ProofSender::Queued(), std::vector<std::string>{"unsent-run-1.proof"});
    std::string queued;
    // Reads the queued file with the proof size limit.
    ASSERT_TRUE(ReadBounded("unsent-run-1.proof", proof::kMaxBytes, "proof", &queued, &queued));
    EXPECT_EQ(queued, runs[0].text);
    EXPECT_EQ(OKRA_GameMode, kModeMenu) << "and the game goes on";

    // The next start sends it, and it leaves the queue once the server has it.
    RunsServer server("HTTP/1.0 202 Accepted\r\n\r\n7\n");
    ScoreServer = server.Url();
    auto other = std::make_unique<NxHeadlessGame>();
    lumen::InitGlobals();
    okra::InitGlobals();
    // A new sending game on a fresh host, whose start sends what is queued.
    keep = game = new SendingGame(&idle, nullptr);
    other->Start();
    auto end = std::chrono::steady_clock::now() + 5s;
    // Loops until the queue empties, for at most five seconds.
    while (!ProofSender::Queued().empty() && std::chrono::steady_clock::now() < end) {
        other->RunLoops(1);
        std::this_thread::sleep_for(5ms);
    }
    // Exactly one POST: the queued proof is sent once.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].body, runs[0].text);
    EXPECT_TRUE(ProofSender::Queued().empty());
}

TEST_F(Proofs, TheQueueKeepsTheNewestEight) {
    ScoreServer = Nowhere();
    StartAndLoad();
    // A static global holds the sender past each Submit.
    static Global<Ref<ProofSender>> sender;
    sender = new ProofSender;
    // Sends are refused. Proof 1 goes in flight, and of the nine queued behind it proof 2, the
    // oldest, is dropped, leaving 3 to 10.
    for (int n = 1; n <= 10; ++n) sender->Submit("proof " + std::to_string(n) + "\n");
    // The first is in flight; of the nine queued behind it the oldest went.
    std::vector<std::string> queued = ProofSender::Queued();
    ASSERT_EQ(queued.size(), 8u);
    std::string first;
    ASSERT_TRUE(ReadBounded(queued.front(), 100, "proof", &first, &first));
    EXPECT_EQ(first, "proof 3\n");
    // Waits for the failed send of proof 1 to finish.
    Await([] { return !sender->Busy(); });
    ASSERT_FALSE(sender->Busy());
    queued = ProofSender::Queued();
    // Proof 1 is queued as the newest and proof 3 leaves, so the queue runs 4 to 10, then 1.
    ASSERT_EQ(queued.size(), 8u) << "the failed one joins the queue, the oldest leaves";
    std::string last, oldest;
    ASSERT_TRUE(ReadBounded(queued.back(), 100, "proof", &last, &last));
    ASSERT_TRUE(ReadBounded(queued.front(), 100, "proof", &oldest, &oldest));
    EXPECT_EQ(last, "proof 1\n");
    EXPECT_EQ(oldest, "proof 4\n");
    // Releases the sender before the fixture ends.
    sender = nullptr;
}

TEST_F(Proofs, AFullDiskQueuesNoTruncatedProof) {
    ScoreServer = Nowhere();
    StartAndLoad();
    // The small proof is 8 bytes; the large one is 4096, past the 1 KiB file limit.
    const std::string small = "proof 2\n", large(4096, 'x');
    // A child whose files cannot grow past 1 KiB, as on a disk that fills there: the first proof is in
    // flight, the second fits in the queue and the third does not.
    ChildResult child = RunChild([&] {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits are both 1024 bytes.
        rlimit limit{1024, 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        static Global<Ref<ProofSender>> sender;
        sender = new ProofSender;
        for (const std::string& text : {std::string("proof 1\n"), small, large}) sender->Submit(text);
        // Exit code 4 if the first proof is not in flight.
        if (!sender->Busy()) _exit(4);
    });
    // The child's exit codes name which precondition failed.
    ASSERT_EQ(child.exitCode, 0) << "3: no size limit, 4: nothing in flight\n" << child.out << child.err;
    // What is left of the queue, by name and size: the proof that fit, whole, and no temporary file.
    std::vector<std::string> left;
    // Lists the working directory's queue files, with their sizes.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::string name = entry.path().filename().string();
        if (name.rfind(ProofSender::kPrefix, 0) == 0)
            left.push_back(name + " " + std::to_string(entry.file_size()));
    }
    // Sorted, so the comparison does not depend on directory order.
    std::sort(left.begin(), left.end());
    // Only the small proof remains, whole at 8 bytes; the large one left no file, partial or
    // temporary.
    EXPECT_EQ(left, std::vector<std::string>{"unsent-run-1.proof " + std::to_string(small.size())});
    std::string queued;
    // Its contents match the small proof exactly.
    ASSERT_TRUE(ReadBounded("unsent-run-1.proof", 100, "proof", &queued, &queued));
    EXPECT_EQ(queued, small);
}

}  // namespace
