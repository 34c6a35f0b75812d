// Object, the base of every collected class of the frameworks and the game, and ThrowableObject.
// Objects compare by identity; classes with reference fields override mark() (base first).
#pragma once

#include "runtime/gc.h"
#include "runtime/string.h"

class Object : public gc_object {
public:
    virtual bool Equals(Object* other) { return other == this; }
    // Orders objects by address: negative, zero or positive.
    virtual int Compare(Object* other);
    // The debugger's text of the object's fields: each class adds "(Class)\n" and one
    // "name:Type=value\n" line per field after its base's text (see dbg_fields).
    virtual String debug();
};

// Thrown and caught as native exceptions whose payload is the object pointer. Nothing in the system
// throws one; the host's dispatch catches them as a safety net.
class ThrowableObject : public Object {
public:
    String message;
};
