/*
 * Gives each test a private temporary working directory, fresh Lumen and okra globals and a new
 * app, and undoes the directory change afterwards. Start, ResizeTo and Frame drive the headless
 * host one loop at a time. WriteGameStrip builds PNG images in a data folder beside the test
 * executable.
 */
#include "tests/okra/okra_fixture.h"

#include <stb/stb_image_write.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/sounddevice.h"

void OkraFixtureApp::OnCreate() { lumen::app::SetUpdateRate(60); }

// Each step zeroes Sprtup and then runs ResetDraw and UpdateWorld. The test's draw runs after the
// world and before Buffer, so its records go into the same buffered list as the world's.
void OkraFixtureApp::OnUpdate() {
    okra::Sprtup = 0;
    okra::ResetDraw();
    okra::UpdateWorld();
    if (draw) draw();
    okra::Buffer();
}

void OkraFixtureApp::OnRender() { okra::RenderWorld(fixwidth); }

void OkraFixture::SetUp() {
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    previous = here;
    std::string pattern = testing::TempDir() + "okra-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    ASSERT_EQ(chdir(directory.c_str()), 0);
    lumen::InitGlobals();
    okra::InitGlobals();
    // The static holder keeps the app referenced after SetUp returns, and each test's assignment
    // replaces the previous app. `app` is a raw pointer to the object the holder keeps.
    static Global<Ref<OkraFixtureApp>> keep;
    keep = app = new OkraFixtureApp;
}

void OkraFixture::TearDown() {
    CloseSoundDevice();
    ASSERT_EQ(chdir(previous.c_str()), 0);
    // The directory is removed only after leaving it, because the process's working directory was
    // inside it.
    std::filesystem::remove_all(directory);
}

void OkraFixture::Start() {
    host.Start();
    host.RunLoops(1);
}

void OkraFixture::ResizeTo(int width, int height) {
    host.Resize(width, height);
    host.RunLoops(2);  // a loop renders before it takes events
}

NxFrame OkraFixture::Frame(const std::function<void()>& draw) {
    app->draw = draw;
    host.RunLoops(1);
    app->draw = nullptr;
    return host.Screenshot();
}

// Frames sit side by side in one row, so the image is w x frames pixels wide. With w = 2 and three
// colours the image is 6 wide, and column 3 takes colours[3 / 2] = colours[1]. The bytes are
// written as R, G, B, A.
std::string WriteGameStrip(const std::string& name, int w, int h, const std::vector<uint32_t>& colours) {
    int frames = static_cast<int>(colours.size());
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * frames * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w * frames; ++x) {
            uint32_t c = colours[static_cast<size_t>(x / w)];
            unsigned char* p = &rgba[(static_cast<size_t>(y) * w * frames + x) * 4];
            p[0] = c >> 16 & 0xFF, p[1] = c >> 8 & 0xFF, p[2] = c & 0xFF, p[3] = c >> 24;
        }
    }
    // The folder is found from the running executable through /proc/self/exe, which only Linux
    // provides.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    std::filesystem::path folder = exe.parent_path() / "data" / std::to_string(okra::OKRA_GameNum);
    std::filesystem::create_directories(folder);
    std::string path = (folder / (name + ".png")).string();
    EXPECT_TRUE(stbi_write_png(path.c_str(), w * frames, h, 4, rgba.data(), w * frames * 4));
    return folder.string();
}
