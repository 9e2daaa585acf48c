// Sections: memory cap, budget, protected calls, opening and closing.
#include "source/LuaSandbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <list>

#include "source/LuaApi.h"
#include "source/LuaPatterns.h"

namespace {

// ---- memory cap ----

// One state's allocator: LuaJIT's own, counted and capped. Kept in a list for the life of the
// process so a state closed with plain lua_close still finds it; close() gives it back.
struct MemoryCap {
    lua_Alloc allocate = nullptr;
    void* data = nullptr;
    size_t used = 0;
    bool hit = false;
    long long serial = 0;
};
std::list<MemoryCap> memoryCaps;

void* cappedAllocate(void* ud, void* block, size_t oldSize, size_t newSize) {
    MemoryCap& cap = *static_cast<MemoryCap*>(ud);
    if (newSize > oldSize &&
        newSize - oldSize > LuaSandbox::MAX_MEMORY - std::min(cap.used, LuaSandbox::MAX_MEMORY)) {
        cap.hit = true;
        return nullptr;
    }
    void* result = cap.allocate(cap.data, block, oldSize, newSize);
    if (result || newSize == 0) cap.used = cap.used - std::min(cap.used, oldSize) + newSize;
    return result;
}

MemoryCap* capOf(lua_State* L) {
    if (!L) return nullptr;
    void* data = nullptr;
    if (lua_getallocf(L, &data) != cappedAllocate) return nullptr;
    return static_cast<MemoryCap*>(data);
}

// ---- budget ----

// "file:line" of the innermost running script line; the sandbox's own wrappers (xpcall) and C
// functions are passed over. Empty when there is none.
std::string scriptWhere(lua_State* L) {
    lua_Debug frame;
    for (int level = 0; lua_getstack(L, level, &frame); ++level) {
        if (!lua_getinfo(L, "Sl", &frame) || frame.currentline <= 0) continue;
        if (std::strcmp(frame.source, "=sandbox") == 0) continue;
        char text[LUA_IDSIZE + 16];
        std::snprintf(text, sizeof text, "%s:%d", frame.short_src, frame.currentline);
        return text;
    }
    return {};
}

constexpr int kHookStep = 1 << 16;
long long instructionsLeft = LuaSandbox::MAX_INSTRUCTIONS;

void countInstructions(lua_State* L, lua_Debug*) {
    instructionsLeft -= kHookStep;
    if (instructionsLeft > 0) return;
    // From now on every instruction fails, so a pcall inside the script cannot go on looping.
    lua_sethook(L, countInstructions, LUA_MASKCOUNT, 1);
    char message[LUA_IDSIZE + 48];
    const std::string where = scriptWhere(L);
    std::snprintf(message, sizeof message, "%s%sscript ran too long", where.c_str(),
                  where.empty() ? "" : ": ");
    lua_pushstring(L, message);
    lua_error(L);
}

// ---- protected calls ----

std::string lastWhere;

// The error handler of call(): notes the innermost script line. A C function, so no script
// code runs while LuaJIT has hooks off for it; the message passes unchanged.
int noteWhere(lua_State* L) {
    lastWhere = scriptWhere(L);
    return 1;
}

struct ProtectedJob {
    const std::function<void(lua_State*)>* body;
};

int runProtected(lua_State* L) {
    const ProtectedJob* job = static_cast<const ProtectedJob*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    std::string error;
    try {
        (*job->body)(L);
        return 0;
    } catch (const std::exception& e) {
        error = e.what();
    }
    lua_pushlstring(L, error.data(), error.size());
    return lua_error(L);
}

// ---- opening and closing ----

// Runs in the new state before any script: the originals stay reachable only as upvalues.
const char kSandboxSetup[] = R"lua(
local rawload, rawpcall, type, error = load, pcall, type, error
load = function(chunk, name, mode, env) return rawload(chunk, name, "t", env) end
loadstring = function(text, name) return rawload(text, name, "t") end
dofile, loadfile, newproxy = nil, nil, nil
xpcall = function(f, handler, ...)
  if type(handler) ~= "function" then error("bad argument #2 to 'xpcall' (function expected)", 2) end
  local function finish(ok, ...)
    if ok then return true, ... end
    local _, result = rawpcall(handler, (...))
    return false, result
  end
  return finish(rawpcall(f, ...))
end
)lua";

} // namespace

void LuaSandbox::startBudget(lua_State* L) {
    instructionsLeft = MAX_INSTRUCTIONS;
    lua_sethook(L, countInstructions, LUA_MASKCOUNT, kHookStep);
}

bool LuaSandbox::charge(lua_State* L, long long cost) {
    instructionsLeft -= cost;
    if (instructionsLeft > 0) return true;
    lua_sethook(L, countInstructions, LUA_MASKCOUNT, 1);
    return false;
}

int LuaSandbox::protect(lua_State* L, const std::function<void(lua_State*)>& body) {
    ProtectedJob job{&body};
    lastWhere.clear();
    return lua_cpcall(L, runProtected, &job);
}

int LuaSandbox::call(lua_State* L, int args, int results) {
    const int function = lua_gettop(L) - args;
    lua_pushcfunction(L, noteWhere);
    lua_insert(L, function);
    lastWhere.clear();
    const int status = lua_pcall(L, args, results, function);
    lua_remove(L, function);
    return status;
}

const std::string& LuaSandbox::where() {
    return lastWhere;
}

size_t LuaSandbox::memoryUsed(lua_State* L) {
    const MemoryCap* cap = capOf(L);
    return cap ? cap->used : 0;
}

bool LuaSandbox::memoryCapHit(lua_State* L) {
    const MemoryCap* cap = capOf(L);
    return cap && cap->hit;
}

long long LuaSandbox::serial(lua_State* L) {
    const MemoryCap* cap = capOf(L);
    return cap ? cap->serial : 0;
}

lua_State* LuaSandbox::open() {
    if (!LuaApi::load()) return nullptr;
    lua_State* L = luaL_newstate();
    if (!L) return nullptr;
    static long long serials = 0;
    MemoryCap& cap = memoryCaps.emplace_back();
    cap.allocate = lua_getallocf(L, &cap.data);
    cap.used = size_t(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + size_t(lua_gc(L, LUA_GCCOUNTB, 0));
    cap.serial = ++serials;
    lua_setallocf(L, cappedAllocate, &cap);

    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    startBudget(L);
    const int status = protect(L, [](lua_State* L) {
        static const luaL_Reg libraries[] = {{"", luaopen_base},
                                             {LUA_TABLIBNAME, luaopen_table},
                                             {LUA_STRLIBNAME, luaopen_string},
                                             {LUA_MATHLIBNAME, luaopen_math},
                                             {LUA_BITLIBNAME, luaopen_bit}};
        for (const luaL_Reg& library : libraries) {
            lua_pushcfunction(L, library.func);
            lua_pushstring(L, library.name);
            lua_call(L, 1, 0);
        }
        LuaPatterns::install(L);
        if (load(L, kSandboxSetup, "=sandbox") != 0) lua_error(L);
        lua_call(L, 0, 0);
    });
    if (status != 0) {
        close(L);
        return nullptr;
    }
    return L;
}

void LuaSandbox::close(lua_State* L) {
    if (!L) return;
    MemoryCap* cap = capOf(L);
    lua_close(L);
    if (cap) memoryCaps.remove_if([cap](const MemoryCap& entry) { return &entry == cap; });
}

int LuaSandbox::load(lua_State* L, const std::string& text, const std::string& chunkName) {
    return luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), "t");
}
