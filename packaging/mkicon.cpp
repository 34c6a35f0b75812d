// mkicon LOGO ICON: the desktop icon, 256 x 256, made from the game's generated title logo: the logo
// scaled down by whole-pixel averaging to fit the width, centred on a transparent square.
#include <cstdio>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

constexpr int kSide = 256;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkicon LOGO.png ICON.png\n");
        return 2;
    }
    int width = 0, height = 0, channels = 0;
    unsigned char* logo = stbi_load(argv[1], &width, &height, &channels, 4);
    if (!logo) {
        std::fprintf(stderr, "mkicon: cannot read %s: %s\n", argv[1], stbi_failure_reason());
        return 1;
    }
    int step = (width + kSide - 1) / kSide;  // source pixels per icon pixel, the same both ways
    if ((height + step - 1) / step > kSide) step = (height + kSide - 1) / kSide;
    int outWidth = width / step, outHeight = height / step;
    int left = (kSide - outWidth) / 2, top = (kSide - outHeight) / 2;
    std::vector<unsigned char> icon(kSide * kSide * 4, 0);
    for (int y = 0; y < outHeight; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            // Colours weighted by their cover, so that transparent pixels do not darken the edges.
            unsigned sum[4] = {};
            for (int dy = 0; dy < step; ++dy) {
                for (int dx = 0; dx < step; ++dx) {
                    const unsigned char* p = logo + ((y * step + dy) * width + x * step + dx) * 4;
                    for (int c = 0; c < 3; ++c) sum[c] += p[c] * p[3];
                    sum[3] += p[3];
                }
            }
            unsigned char* q = &icon[((top + y) * kSide + left + x) * 4];
            for (int c = 0; c < 3 && sum[3]; ++c) q[c] = static_cast<unsigned char>(sum[c] / sum[3]);
            q[3] = static_cast<unsigned char>(sum[3] / (step * step));
        }
    }
    stbi_image_free(logo);
    if (!stbi_write_png(argv[2], kSide, kSide, 4, icon.data(), kSide * 4)) {
        std::fprintf(stderr, "mkicon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
