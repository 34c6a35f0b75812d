// Linked into the sanitizer build's test programs: Mesa's OpenGL drivers stay loaded until the program
// ends. On some machines (seen on an AMD EPYC, not on others) the software driver keeps a block it
// allocated in a static and never frees it; when GLFW's end unloads the driver, LeakSanitizer finds the
// block with nothing pointing at it and, the driver gone, cannot even say whose it is. Kept loaded, the
// block stays reachable, as it is in the game.
#include <dlfcn.h>
#include <link.h>

#include <string_view>

extern "C" int dlclose(void* handle) {
    using Close = int (*)(void*);
    static const auto next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
        std::string_view(map->l_name).ends_with("_dri.so"))
        return 0;
    return next(handle);
}
