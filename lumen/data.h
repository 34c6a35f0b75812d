// The data module: which file an asset name refers to.
#pragma once

#include "runtime/vesper.h"

namespace lumen::data {

// Names that already carry a scheme or drive ("vesper://data/x.png", "C:/x.png") and paths starting
// "./" or "/" stay as they are; any other name is an asset in the game's data folder.
String FixDataPath(const String& path);

}  // namespace lumen::data
