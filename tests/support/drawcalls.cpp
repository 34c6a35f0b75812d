// The counting stand-ins: the program's own definitions of the two draw entry points take the place of
// the driver's for every caller linked into it, and hand each call on to the driver's, found after
// this program in the symbol lookup order.
#include "tests/support/drawcalls.h"

#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

int glDrawCalls;

namespace {

template <class Function>
Function Driver(const char* name) {
    void* entry = dlsym(RTLD_NEXT, name);
    if (!entry) {
        std::fprintf(stderr, "drawcalls: the driver has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(entry);
}

}  // namespace

extern "C" {

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    static auto driver = Driver<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    ++glDrawCalls;
    driver(mode, first, count);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    static auto driver = Driver<void (*)(GLenum, GLsizei, GLenum, const GLvoid*)>("glDrawElements");
    ++glDrawCalls;
    driver(mode, count, type, indices);
}

}  // extern "C"
