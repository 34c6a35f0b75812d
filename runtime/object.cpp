// Object identity, ordering and its debugger text.
#include "runtime/object.h"

#include <functional>

int Object::Compare(Object* other) {
    if (std::less<Object*>()(this, other)) return -1;
    return other == this ? 0 : 1;
}

String Object::debug() { return String("+Object\n"); }
