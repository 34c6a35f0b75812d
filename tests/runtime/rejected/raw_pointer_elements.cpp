// Must not compile: the collector cannot follow raw pointers held in an array, so their targets would
// be freed while the array still points at them. Object elements are Ref<T>.
#include "runtime/vesper.h"

class Crate : public Object {};

int main() {
    Array<Crate*> crates(2);
    return crates.Length();
}
