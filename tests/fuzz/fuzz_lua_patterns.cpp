// The song scripts' counting pattern functions against LuaJIT's own: string.find (with and
// without plain), match, gsub (text, function and table replacements, a most count) and gmatch
// on a subject, pattern and replacement from the input give the same values, or both fail with
// the same message; the start or count may be the replacement's text too, numeric or not.
// A call the sandbox cuts (its budget, here a few million steps, or its nesting limit) is
// compared too when the input is small enough that LuaJIT's matcher is sure to end within a
// fraction of those steps; a larger one is not: the original would only take longer doing the
// same work.
//
// Input: an operation byte, a signed start (or most count) byte, then subject, pattern and
// replacement separated by 0xff bytes.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "source/LuaApi.h"
#include "source/LuaSandbox.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/LuaShow.h"

namespace {

constexpr size_t kMaxSubject = 512;
constexpr size_t kMaxPattern = 64;
constexpr size_t kMaxReplacement = 32;
constexpr long long kSteps = 4'000'000;

// Gives (true, the results shown) or (false, the error); run with op, s, p, r, n.
const std::string kDriver = std::string("local op, s, p, r, n = ...\n") + testsupport::kLuaShow + R"lua(
local function run()
  if op == 0 then return show(string.find(s, p, n)) end
  if op == 1 then return show(string.find(s, p, n, true)) end
  if op == 2 then return show(string.match(s, p, n)) end
  if op == 3 then return show(string.gsub(s, p, r)) end
  if op == 4 then return show(string.gsub(s, p, r, n)) end
  if op == 5 then return show(string.gsub(s, p, function(...) return table.concat({...}, '|') end)) end
  if op == 6 then return show(string.gsub(s, p, {a = 'A', b = false, [''] = 'E', ['1'] = 1})) end
  if op == 8 then return show(string.find(s, p, r)) end
  if op == 9 then return show(string.gsub(s, p, '<%0>', r)) end
  local out = {}
  for a, b in string.gmatch(s, p) do
    out[#out + 1] = show(a, b)
    if #out > 600 then break end
  end
  return table.concat(out, ';')
end
return pcall(run)
)lua";

struct Outcome {
    bool ran = false; // false: the call failed outside the driver's pcall
    bool ok = false;
    std::string text;
    bool cut() const {
        return !ran || (!ok && (text.find("script ran too long") != std::string::npos ||
                                text.find("pattern too complex") != std::string::npos));
    }
};

Outcome runDriver(lua_State* L, int op, int n, const std::string& s, const std::string& p,
                  const std::string& r) {
    Outcome outcome;
    const int status = LuaSandbox::protect(L, [&](lua_State* L) {
        if (LuaSandbox::load(L, kDriver, "=driver") != 0) lua_error(L);
        lua_pushinteger(L, op);
        lua_pushlstring(L, s.data(), s.size());
        lua_pushlstring(L, p.data(), p.size());
        lua_pushlstring(L, r.data(), r.size());
        lua_pushinteger(L, n);
        lua_call(L, 5, 2);
        outcome.ok = lua_toboolean(L, -2);
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        outcome.text = text ? std::string(text, length) : std::string("(not text)");
    });
    if (status != 0) {
        lua_pop(L, 1); // cut by the budget: the driver's own pcall cannot go on
        return outcome;
    }
    outcome.ran = true;
    return outcome;
}

// A state with LuaJIT's own base, string and table libraries.
lua_State* openPlain() {
    if (!LuaApi::load()) return nullptr;
    lua_State* L = luaL_newstate();
    if (!L) return nullptr;
    for (lua_CFunction library : {luaopen_base, luaopen_string, luaopen_table}) {
        lua_pushcfunction(L, library);
        lua_call(L, 0, 0);
    }
    return L;
}

// More than the steps LuaJIT's matcher can take on this subject and pattern, in every
// operation: each repetition item tries at most n + 2 lengths, from each of n + 1 starts, and
// each step reads at most the pattern and the subject. Loose, but sure.
double workBound(const std::string& s, const std::string& p) {
    double repetitions = 0;
    for (char c : p)
        if (c == '*' || c == '+' || c == '-' || c == '?') ++repetitions;
    const double n = double(s.size()), reach = double(p.size() + s.size() + 2);
    return (n + 1) * std::pow(n + 2, repetitions) * reach * reach;
}

std::string piece(const uint8_t*& at, const uint8_t* end, size_t most) {
    const uint8_t* stop = static_cast<const uint8_t*>(std::memchr(at, 0xff, size_t(end - at)));
    if (!stop) stop = end;
    std::string text(reinterpret_cast<const char*>(at), std::min(size_t(stop - at), most));
    at = stop < end ? stop + 1 : end;
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static lua_State* sandbox = LuaSandbox::open();
    static lua_State* plain = openPlain();
    fuzz::check(sandbox && plain, "no Lua state");
    if (size < 2) return 0;
    const int op = data[0] % 10;
    const int n = int(int8_t(data[1]));
    const uint8_t* at = data + 2;
    const uint8_t* end = data + size;
    const std::string s = piece(at, end, kMaxSubject);
    const std::string p = piece(at, end, kMaxPattern);
    const std::string r = piece(at, end, kMaxReplacement);

    LuaSandbox::startBudget(sandbox);
    LuaSandbox::charge(sandbox, LuaSandbox::MAX_INSTRUCTIONS - kSteps);
    const Outcome counted = runDriver(sandbox, op, n, s, p, r);
    lua_settop(sandbox, 0);
    lua_gc(sandbox, LUA_GCCOLLECT, 0);
    if (counted.cut() && workBound(s, p) > double(kSteps) / 4) return 0;
    const Outcome original = runDriver(plain, op, n, s, p, r);
    lua_settop(plain, 0);
    fuzz::check(original.ran, "the driver failed outside its pcall");
    if (counted.ok != original.ok || counted.text != original.text)
        fuzz::fail("op " + std::to_string(op) + " n " + std::to_string(n) + ": counted " +
                   (counted.ok ? "gave " : "failed ") + counted.text + ", the original " +
                   (original.ok ? "gave " : "failed ") + original.text);
    return 0;
}
