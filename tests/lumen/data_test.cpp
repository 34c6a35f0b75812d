// Asset names resolve into the data folder unless they already name a place.
#include <gtest/gtest.h>

#include "lumen/data.h"

namespace {

TEST(FixDataPath, KeepsSchemesDrivesAndExplicitPathsAndPutsNamesInTheDataFolder) {
    struct Case {
        const char* path;
        const char* fixed;
    };
    for (const Case& c : {Case{"font.png", "vesper://data/font.png"}, Case{"./font.png", "./font.png"},
                          Case{"/font.png", "/font.png"}, Case{"a:b/c", "vesper://data/a:b/c"},
                          Case{"vesper://data/x.png", "vesper://data/x.png"}, Case{"C:/x.png", "C:/x.png"},
                          Case{"graphics/hero.png", "vesper://data/graphics/hero.png"},
                          Case{"dir/a:/b", "vesper://data/dir/a:/b"}, Case{"", "vesper://data/"}}) {
        EXPECT_EQ(lumen::data::FixDataPath(String(c.path)).ToUtf8(), c.fixed) << c.path;
    }
}

}  // namespace
