#include "tools/generators.h"
namespace mkdata {
void MakeInterface(DataWriter&, const FontFiles&) {}
}
