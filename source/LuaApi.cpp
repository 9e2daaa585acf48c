#define TUVOLO_LUA_API_LOADER
#include "source/LuaApi.h"

#include <dlfcn.h>

#include <mutex>

#include "runtime/Error.h"

LuaApi::Functions LuaApi::functions;

namespace {

std::string loadError;

} // namespace

std::string LuaApi::open(const char* library, Functions& out) {
    // RTLD_LOCAL keeps LuaJIT's names out of the lookups other libraries make.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        return std::string("cannot open ") + library + ": " + (reason ? reason : "unknown error");
    }
    Functions found;
    std::string missing;
    // The address of each entry is read back into its own type, so no cast can widen a mistake.
#define TUVOLO_LUA_FIND(name)                                                                                \
    if (void* address = dlsym(handle, #name))                                                                \
        found.name##_ = reinterpret_cast<decltype(found.name##_)>(address);                                  \
    else if (missing.empty())                                                                                \
        missing = #name;
    TUVOLO_LUA_FUNCTIONS(TUVOLO_LUA_FIND)
#undef TUVOLO_LUA_FIND
    if (!missing.empty()) {
        dlclose(handle);
        return std::string(library) + " has no " + missing;
    }
    // The handle stays open for the process: states and their functions point into it.
    out = found;
    return {};
}

bool LuaApi::load() {
    static std::once_flag once;
    std::call_once(once, [] {
        loadError = open(LIBRARY, functions);
        if (!loadError.empty()) TRACE("LuaJIT unavailable, song scripts will not run: ", loadError);
    });
    return loadError.empty();
}

const std::string& LuaApi::error() {
    return loadError;
}
