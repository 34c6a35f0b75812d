// Data paths of the desktop host ("vesper://data/" and its siblings resolve beside the executable)
// and the decoded loads: images through stb_image, sounds through the installed format decoders.
#include <stb/stb_image.h>
#include <unistd.h>

#include <climits>

#include "host/desktopgame.h"

NxAudioLoaders nxAudioLoaders;

namespace {

String ExecutableDirectory() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) std::abort();
    String full = String::Load(reinterpret_cast<const unsigned char*>(path), static_cast<int>(n));
    int slash = full.FindLast(String("/"));
    if (slash < 0) std::abort();  // a real executable path always has one
    return full.Slice(0, slash);
}

}  // namespace

String NxDesktopGame::PathToFilePath(const String& path) {
    if (!path.StartsWith(String("vesper:"))) return path;
    if (exeDir.Length() == 0) exeDir = ExecutableDirectory();
    struct Location {
        const char* prefix;
        const char* directory;
    };
    for (const Location& place : {Location{"vesper://data/", "/data/"}, Location{"vesper://external/", "/external/"}}) {
        String prefix(place.prefix);
        if (path.StartsWith(prefix)) return exeDir + String(place.directory) + path.Slice(prefix.Length());
    }
    String internal("vesper://internal/");
    if (path.StartsWith(internal)) {
        if (internalDir.Length() == 0) internalDir = exeDir + String("/internal");
        return internalDir + String("/") + path.Slice(internal.Length());
    }
    return String();
}

// The header is read first: a picture without pixels, or one larger than a texture of the current
// context or the pixel budget, is refused before a single pixel is decoded.
unsigned char* NxDesktopGame::LoadImageData(const String& path, int* width, int* height, int* depth) {
    std::FILE* f = OpenFile(path, String("rb"));
    if (!f) return nullptr;
    int w = 0, h = 0, d = 0;
    unsigned char* pixels = nullptr;
    if (stbi_info_from_file(f, &w, &h, &d) && ImageSizeAllowed(w, h)) {
        pixels = stbi_load_from_file(f, &w, &h, &d, 0);
    }
    std::fclose(f);
    if (!pixels) return nullptr;
    if (!ImageSizeAllowed(w, h)) {  // the decoder's own idea of the size has the last word
        stbi_image_free(pixels);
        return nullptr;
    }
    *width = w, *height = h, *depth = d;
    gc_ext_malloced(int64_t{w} * h * d);
    return pixels;
}

bool NxDesktopGame::ImageSizeAllowed(int w, int h) const {
    if (w < 1 || h < 1 || int64_t{w} * h > kMaxImagePixels) return false;
    return maxTextureSize <= 0 || (w <= maxTextureSize && h <= maxTextureSize);
}

unsigned char* NxDesktopGame::LoadAudioData(const String& path, int* length, int* channels, int* format,
                                            int* hertz) {
    String lower = path.ToLower();
    NxAudioLoader loader = lower.EndsWith(String(".wav"))   ? nxAudioLoaders.wav
                           : lower.EndsWith(String(".ogg")) ? nxAudioLoaders.ogg
                                                            : nullptr;
    if (!loader) return nullptr;
    std::FILE* f = OpenFile(path, String("rb"));
    if (!f) return nullptr;
    unsigned char* samples = loader(f, length, channels, format, hertz);
    std::fclose(f);
    if (samples) gc_ext_malloced(int64_t{*length} * *channels * *format);
    return samples;
}
