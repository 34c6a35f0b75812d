// The sample program on the whole stack: it opens its window, draws its scene, plays the shot when the
// space key is pressed, and ends with exit code 0 when its window is closed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "tests/device/audio_support.h"
#include "tests/e2e/screenshot.h"
#include "tests/support/xclose.h"
#include "tests/support/xserver.h"

// The demo is spawned with this environment, so the ALSOFT_CONF and ALSOFT_DRIVERS values set
// below reach it.
extern char** environ;

namespace {

using namespace audiotest;
using namespace std::chrono_literals;

TEST(LumenDemo, DrawsItsScenePlaysOnAKeyAndEndsWhenClosed) {
    ScopedXServer display(800, 600);
    ASSERT_TRUE(display.Running());
    Scratch scratch;
    std::string wave = scratch.Path("out.wav");
    // Sends the demo's sound to the wave driver as stereo float32 at 44100 Hz into out.wav, which
    // is read back at the end.
    std::string conf = scratch.Write("alsoft.conf", "[general]\nchannels = stereo\nsample-type = float32\n"
                                                    "frequency = 44100\n[wave]\nfile = " + wave + "\n");
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);

    std::string log = scratch.Path("stdout.txt");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The child's descriptor 1 is opened on stdout.txt, so what the demo prints can be compared
    // with "shot\n" after it exits.
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* args[] = {LUMEN_DEMO, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, LUMEN_DEMO, &files, nullptr, const_cast<char**>(args), environ), 0);
    posix_spawn_file_actions_destroy(&files);

    std::string window;
    // Polls up to 100 times at 100 ms, about ten seconds, for the window; head keeps only the
    // first matching id.
    for (int i = 0; i < 100 && window.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        window = Output("xdotool search --name 'Crate Crawl' 2>/dev/null | head -n 1");
    }
    ASSERT_FALSE(window.empty()) << "no window appeared";
    // Drops the newline that xdotool prints after the id, so the id can be put into commands and
    // parsed by stoul.
    window.pop_back();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(std::system(("xdotool windowfocus --sync " + window + " key space").c_str()), 0);
    std::this_thread::sleep_for(800ms);

    Screenshot shot = Capture(scratch.Path("shot.png"));
    ASSERT_EQ(shot.w, 800);
    // A 640 x 480 window centred on 800 x 600 gives left 80 and top 60, so the marker is read at
    // screen pixel (660, 480).
    int left = (800 - 640) / 2, top = (600 - 480) / 2;  // the window is centred on the desktop
    EXPECT_EQ(shot.At(left + 580, top + 420), 0xFF00FFu) << "the marker square";
    EXPECT_EQ(shot.At(left + 20, top + 460), 0x141828u) << "the cleared background";
    int ink = 0, heroPixels = 0;
    // Counts exact white pixels in a 300 x 36 band near the top left of the window.
    for (int y = top + 40; y < top + 40 + 36; ++y) {
        for (int x = left + 40; x < left + 40 + 300; ++x) ink += shot.At(x, y) == 0xFFFFFFu;
    }
    // In this 140 x 140 square, any pixel that is not the background colour counts as part of the
    // hero.
    for (int y = top + 170; y < top + 310; ++y) {
        for (int x = left + 250; x < left + 390; ++x) heroPixels += shot.At(x, y) != 0x141828u;
    }
    EXPECT_GT(ink, 300) << "white glyphs of the default font";
    EXPECT_GT(heroPixels, 2000) << "the hero, six times his size";

    CloseWindow(std::stoul(window));
    int status = -1;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(WIFEXITED(status)) << "the demo did not end when its window was closed";
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::ifstream in(log);
    std::string out((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(out, "shot\n");
    Recording rec = ReadRecording(wave);
    ASSERT_EQ(rec.channels, 2);
    // Only the left channel is scanned; a single key press should give exactly one stretch of
    // sound.
    std::vector<Span> spans = SoundSpans(rec.samples[0]);
    ASSERT_EQ(spans.size(), 1u) << "one shot";
    EXPECT_GT(Peak(rec.samples[0], spans[0].begin, spans[0].end), 0.05f);
    // rec.rate is the number of samples in one second, so the shot must last less than a second.
    EXPECT_LT(spans[0].Length(), static_cast<size_t>(rec.rate)) << "a short effect";
}

}  // namespace
