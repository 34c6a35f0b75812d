// Asset names to data paths.
#include "lumen/data.h"

namespace lumen::data {

String FixDataPath(const String& path) {
    DBG_FRAME("FixDataPath", path);
    int scheme = path.Find(String(":/"));
    // A scheme is kept only when the first '/' is the one in ":/": "C:/x.png" stays, while
    // "dir/a:/b" gets the data prefix.
    if (scheme != -1 && path.Find(String("/")) == scheme + 1) return path;
    if (path.StartsWith(String("./")) || path.StartsWith(String("/"))) return path;
    return String("vesper://data/") + path;
}

}  // namespace lumen::data
