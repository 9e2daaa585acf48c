#define TUVOLO_LUA_API_LOADER
#include "source/LuaApi.h"

#include <dlfcn.h>

#include <mutex>

#include "runtime/Error.h"

LuaApi::Functions LuaApi::functions;

namespace {

std::string loadError;

// The loader's last error as text. The message is read, then released: the C library frees it
// only on the next call.
std::string takeLoaderError() {
    const char* reason = dlerror();
    std::string text = reason ? reason : "unknown error";
    dlerror();
    return text;
}

} // namespace

std::string LuaApi::open(const char* library, Functions& out) {
    // RTLD_LOCAL keeps LuaJIT's names out of the lookups other libraries make.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::string("cannot open ") + library + ": " + takeLoaderError();
    Functions found;
    std::string missing;
    // Each address is cast to its entry's type, which comes from the header's declaration.
#define TUVOLO_LUA_FIND(name)                                                                                \
    if (void* address = dlsym(handle, #name))                                                                \
        found.name##_ = reinterpret_cast<decltype(found.name##_)>(address);                                  \
    else if (missing.empty())                                                                                \
        missing = #name;
    TUVOLO_LUA_FUNCTIONS(TUVOLO_LUA_FIND)
#undef TUVOLO_LUA_FIND
    if (!missing.empty()) {
        takeLoaderError();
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
