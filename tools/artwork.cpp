#include "tools/generators.h"
namespace mkdata {
void MakeArtwork(DataWriter&, const FontFiles&) {}
}
