#include "tools/generators.h"
namespace mkdata {
void MakeTune(DataWriter&) {}
}
