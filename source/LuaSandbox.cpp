// Sections: budget, memory cap, CPU ceiling, protected calls, library work, opening and closing.
#include "source/LuaSandbox.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <list>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/app/CpuAlarm.h"
#include "source/LuaApi.h"
#include "source/LuaPatterns.h"
#include "source/LuaPrint.h"
#include "source/LuaSort.h"

namespace {

// ---- budget ----

// "file:line" of LuaSandbox::scriptLine, or empty.
std::string scriptWhere(lua_State* L) {
    const std::optional<LuaSandbox::ScriptLine> at = LuaSandbox::scriptLine(L);
    return at ? at->file + ":" + std::to_string(at->line) : std::string();
}

constexpr int kHookStep = 1 << 16;
long long instructionsLeft = LuaSandbox::MAX_INSTRUCTIONS;
// Instructions between two runs of the hook as it was last set: kHookStep, or 1 once the call
// must stop. Written by the alarm's signal handler too.
volatile std::sig_atomic_t hookEvery = kHookStep;
// Set when the frame's CPU time is used up, or the evidence holds (see ceilingReached).
volatile std::sig_atomic_t timeUp = 0;
// Set by the alarm: the running call's CPU time is due a look at the next hook or charge.
volatile std::sig_atomic_t checkDue = 0;
// Whether the budget started last was cut by evidence (see ceilingReached).
bool evidenceCut = false;

long long unitsSpent() {
    return LuaSandbox::MAX_INSTRUCTIONS - instructionsLeft;
}

void countInstructions(lua_State* L, lua_Debug*);

void setHook(lua_State* L, int every) {
    hookEvery = every;
    lua_sethook(L, countInstructions, LUA_MASKCOUNT, every);
}

bool ceilingReached();

void countInstructions(lua_State* L, lua_Debug*) {
    instructionsLeft -= hookEvery;
    if (instructionsLeft > 0 && !ceilingReached()) {
        // A check the alarm asked for is done: the hook goes back to its usual pace.
        if (hookEvery != kHookStep) setHook(L, kHookStep);
        return;
    }
    // From now on every instruction fails, so a pcall inside the script cannot go on looping.
    setHook(L, 1);
    char message[LUA_IDSIZE + 48];
    const std::string where = scriptWhere(L);
    std::snprintf(message, sizeof message, "%s%sscript ran too long", where.c_str(),
                  where.empty() ? "" : ": ");
    lua_pushstring(L, message);
    lua_error(L);
}

// ---- memory cap ----

// One state's allocator: LuaJIT's own, counted and capped. Kept in a list for the life of the
// process so a state closed with plain lua_close still finds it; close() gives it back.
struct MemoryCap {
    lua_Alloc allocate = nullptr;
    void* data = nullptr;
    size_t used = 0;
    bool hit = false;
    long long serial = 0;
    lua_State* state = nullptr; // its main thread, for the hook; null until open() sets it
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
    // The bytes are charged: a loop making long strings costs by their length. A spent budget
    // only arms the hook here; the next instruction fails.
    if (result && newSize > oldSize && cap.state) {
        LuaSandbox::charge(cap.state,
                           static_cast<long long>(newSize - oldSize) * LuaSandbox::ALLOCATED_BYTE_COST);
        if (LuaSandbox::onMemoryGrowth) LuaSandbox::onMemoryGrowth(newSize - oldSize);
    }
    return result;
}

MemoryCap* capOf(lua_State* L) {
    if (!L) return nullptr;
    void* data = nullptr;
    if (lua_getallocf(L, &data) != cappedAllocate) return nullptr;
    return static_cast<MemoryCap*>(data);
}

// ---- CPU ceiling ----

double cpuNowMs() {
    return LuaSandbox::cpuClock ? LuaSandbox::cpuClock() : app::CpuAlarm::threadCpuMs();
}

// What the frame's outermost calls have used of their time, and the units they spent; what the
// script's frames before it held the game (see LuaSandbox::FREE_FRAME_CPU_MS).
double frameUsedMs = 0;
long long frameUnits = 0;
double heldBeforeMs = 0;

double heldInFrame() {
    return std::max(0.0, frameUsedMs - LuaSandbox::FREE_FRAME_CPU_MS);
}
// The running call's ceiling: the time it allows, the thread's processor time at its start
// (moved on by the time pauses left out), whether an alarm watches it (else the hook reads the
// clock at each of its runs), and the open pauses, the outermost one from pauseStartMs.
bool ceilingRunning = false;
double ceilingAllowedMs = 0;
double ceilingStartMs = 0;
bool ceilingArmed = false;
int ceilingPauses = 0;
double pauseStartMs = 0;
// The evidence: looks at the call's time and units spent, kLooksPerWindow to an evidence
// window, the last ones kept; the call's time at its next look.
constexpr int kLooksPerWindow = 4;
struct Look {
    double ms = 0;
    long long units = 0;
};
Look looks[kLooksPerWindow];
int lookCount = 0;
double nextLookMs = 0;

void look(double usedMs) {
    looks[lookCount % kLooksPerWindow] = Look{usedMs, unitsSpent()};
    ++lookCount;
    nextLookMs = usedMs + LuaSandbox::evidenceCpuMs / kLooksPerWindow;
}
// The state whose outermost call the ceiling holds; read by the alarm's signal handler.
std::atomic<lua_State*> ceilingState{nullptr};

// Fewer units than this in ms of CPU time is work no count sees: ten times the costliest honest
// rate.
bool tooFewUnits(long long units, double ms) {
    return double(units) * LuaSandbox::EVIDENCE_NS_PER_UNIT < ms * 1e6;
}

// Runs in a signal handler: lua_sethook only sets the hook's fields, as LuaJIT's own
// interrupt does. An alarm that rings after its call has ended finds no state and does nothing.
void ringCeiling() {
    if (lua_State* L = ceilingState.load(std::memory_order_relaxed)) {
        checkDue = 1;
        hookEvery = 1;
        lua_sethook(L, countInstructions, LUA_MASKCOUNT, 1);
    }
}

// Arms the alarm for the call's next look or the end of its time, whichever comes first, from
// usedMs of its time; an alarm the system refuses leaves the clock to the hook.
void armCeiling(double usedMs) {
    const double left = std::min(ceilingAllowedMs, nextLookMs) - usedMs;
    ceilingArmed = !LuaSandbox::cpuClock && app::CpuAlarm::arm(std::max(left, 0.001), ringCeiling);
}

// The call's time is up at the frame's ceiling, or at a look where the units it spent over the
// last evidence window are too few for the time it took: work no count sees, such as a
// concatenation or a comparison of two long strings, one instruction each. A window slides by a
// quarter of itself, so work no count sees is found within about a window of its start
// whatever counted work came before it.
bool ceilingReached() {
    if (timeUp) return true;
    if (!ceilingRunning || ceilingPauses > 0 || (ceilingArmed && !checkDue)) return false;
    checkDue = 0;
    const double used = cpuNowMs() - ceilingStartMs;
    if (used >= nextLookMs) {
        const Look& windowStart = looks[lookCount % kLooksPerWindow];
        if (lookCount >= kLooksPerWindow &&
            tooFewUnits(unitsSpent() - windowStart.units, used - windowStart.ms)) {
            evidenceCut = true;
            timeUp = 1;
            return true;
        }
        look(used);
    }
    if (used >= ceilingAllowedMs) {
        timeUp = 1;
        return true;
    }
    if (ceilingArmed) armCeiling(used);
    return false;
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

// ---- library work ----

// Library functions whose work grows with what they are given or give back, done in C where
// the hook never runs: a loop calling one on a large string or table would hold the frame for
// hours within its instruction count. Each call is charged for that work by the bytes, entries
// and values it handles, whether or not its result already exists (LuaJIT interns strings, so a
// result alive before allocates nothing and the allocator's charge misses it). The prices are
// instructions a unit, each the unit's time on one core over a plain instruction's, measured by
// bench_script_prices: the call through this wrapper, kChargedCallCost; each byte of the
// strings it gives back, its own price in sixteenths (besides their allocation), or
// kCopiedByteSixteenths for the bytes of a string it was given and copies whole (format's %s);
// a number written out, by its size (numberTextCost); text parsed as a number or coerced to
// one, kParsedByteSixteenths a byte; source text compiled, kCompileCost a byte; a value given
// back, one; a table joined, kJoinedEntryCost an entry; a table walked, one per four entries; a
// collection, one per kCollectedBytes of the state's memory. A failed load caught its compile
// error: ERROR_COST.
enum class Work {
    Results,
    Repeat,
    Format,
    Text,
    Compile,
    Parse,
    Coerce,
    Collect,
    Join,
    Table,
    Insert,
    Remove
};

constexpr long long kChargedCallCost = 16;
constexpr long long kParsedByteSixteenths = 3;
constexpr long long kCompileCost = 64;
constexpr long long kJoinedEntryCost = 3;
constexpr long long kCollectedBytes = 4;
// A byte copied whole into a string or an error's message: the copy, the hashing and the
// comparison with a string alive before.
constexpr long long kCopiedByteSixteenths = 1;
// string.rep of a single byte fills its result at memory speed; a longer one copies it byte by
// byte.
constexpr long long kFilledByteSixteenths = 1;

struct ChargedFunction {
    const char* library; // null: a global
    const char* name;
    Work work;
    long long byteSixteenths; // for each byte of the strings it gives back
};

constexpr ChargedFunction kCharged[] = {
    {LUA_STRLIBNAME, "byte", Work::Results, 0},
    {LUA_STRLIBNAME, "char", Work::Results, 16},
    {LUA_STRLIBNAME, "format", Work::Format, 16},
    {LUA_STRLIBNAME, "lower", Work::Results, 5},
    {LUA_STRLIBNAME, "upper", Work::Results, 5},
    {LUA_STRLIBNAME, "rep", Work::Repeat, 8},
    {LUA_STRLIBNAME, "reverse", Work::Results, 3},
    {LUA_STRLIBNAME, "sub", Work::Results, kCopiedByteSixteenths},
    {LUA_TABLIBNAME, "concat", Work::Join, kCopiedByteSixteenths},
    {LUA_TABLIBNAME, "maxn", Work::Table, 0},
    {LUA_TABLIBNAME, "insert", Work::Insert, 0},
    {LUA_TABLIBNAME, "remove", Work::Remove, 0},
    {nullptr, "unpack", Work::Results, 0},
    {nullptr, "load", Work::Compile, 0},
    {nullptr, "loadstring", Work::Compile, 0},
    {nullptr, "tonumber", Work::Parse, 0},
    {nullptr, "tostring", Work::Text, 16},
    {nullptr, "collectgarbage", Work::Collect, 0},
};

// Libraries whose every function takes numbers, which a string given in their place is parsed
// into: charged by that text (Work::Coerce).
constexpr const char* kCoercingLibraries[] = {LUA_MATHLIBNAME, LUA_BITLIBNAME};

long long textLength(lua_State* L, int index) {
    size_t length = 0;
    if (lua_type(L, index) == LUA_TSTRING) lua_tolstring(L, index, &length);
    return static_cast<long long>(length);
}

// What writing a number out costs: its digits are found by arithmetic on numbers as long as its
// binary exponent, the longer the more digits are asked for (tostring's 14, format's up to 99),
// so a number near the largest or smallest double costs tens of times 1.5.
long long numberTextCost(double number, int exponentsPerInstruction) {
    int exponent = 0;
    if (std::isfinite(number)) std::frexp(number, &exponent);
    return 8 + std::abs(exponent) / exponentsPerInstruction;
}

// What a call costs before it runs, from its arguments.
long long workBefore(lua_State* L, Work work, int args) {
    switch (work) {
    case Work::Compile:
        return textLength(L, 1) * kCompileCost;
    case Work::Parse:
        return textLength(L, 1) * kParsedByteSixteenths / 16;
    case Work::Coerce: {
        long long bytes = 0;
        for (int i = 1; i <= args; ++i)
            bytes += textLength(L, i);
        return bytes * kParsedByteSixteenths / 16;
    }
    case Work::Text:
        return lua_type(L, 1) == LUA_TNUMBER ? numberTextCost(lua_tonumber(L, 1), 6) : 0;
    case Work::Format: {
        long long cost = 0;
        for (int i = 2; i <= args; ++i)
            if (lua_type(L, i) == LUA_TNUMBER) cost += numberTextCost(lua_tonumber(L, i), 3);
        return cost;
    }
    case Work::Collect: {
        size_t length = 0;
        const char* option = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
        if (option && std::string_view(option, length) == "count") return 0;
        return static_cast<long long>(LuaSandbox::memoryUsed(L)) / kCollectedBytes;
    }
    default:
        break;
    }
    if (work == Work::Results || work == Work::Repeat || lua_type(L, 1) != LUA_TTABLE) return 0;
    const long long entries = static_cast<long long>(lua_objlen(L, 1));
    switch (work) {
    case Work::Join:
        return entries * kJoinedEntryCost;
    case Work::Table:
        return entries / 4;
    case Work::Insert: // insert(t, pos, v) and remove(t, pos) move the entries after pos
    case Work::Remove: {
        if (args < (work == Work::Insert ? 3 : 2) || lua_type(L, 2) != LUA_TNUMBER) return 0;
        const double from = lua_tonumber(L, 2);
        return from >= 0 && from < double(entries) ? (entries - static_cast<long long>(from)) / 4 : 0;
    }
    default:
        return 0;
    }
}

// The bytes of the strings a call was given that it may give back copied whole: format's
// values for %s.
long long passedBytes(lua_State* L, Work work, int args) {
    long long bytes = 0;
    if (work == Work::Format)
        for (int i = 2; i <= args; ++i)
            bytes += textLength(L, i);
    return bytes;
}

// What a call costs after it ran, from what it gave back: the strings it wrote, and those it
// copied whole (passed, at most). tostring gives a string back as it is, unwritten.
long long workAfter(lua_State* L, Work work, long long byteSixteenths, int results, long long passed) {
    long long bytes = 0;
    for (int i = 1; i <= results; ++i)
        bytes += textLength(L, i);
    if (work == Work::Text && passed < 0) bytes = 0;
    const long long copied = std::min(bytes, passed);
    long long cost = results + (bytes - copied) * byteSixteenths / 16 + copied * kCopiedByteSixteenths / 16;
    if (work == Work::Compile && results > 0 && lua_type(L, 1) == LUA_TNIL) cost += LuaSandbox::ERROR_COST;
    return cost;
}

// Upvalues: the library's function, its Work, its name and its byte price. An error of the function is raised
// again with the function's name where LuaJIT, called from here, gives '?'.
int chargedCall(lua_State* L) {
    const LuaSandbox::HostNesting nesting(L);
    const int args = lua_gettop(L);
    const Work work = static_cast<Work>(lua_tonumber(L, lua_upvalueindex(2)));
    // -1: tostring was given a string.
    const long long passed = work == Work::Text && textLength(L, 1) > 0 ? -1 : passedBytes(L, work, args);
    long long byteSixteenths = static_cast<long long>(lua_tonumber(L, lua_upvalueindex(4)));
    if (work == Work::Repeat && textLength(L, 1) == 1 && args < 3) byteSixteenths = kFilledByteSixteenths;
    if (!LuaSandbox::charge(L, kChargedCallCost + workBefore(L, work, args)))
        return luaL_error(L, "script ran too long");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    if (lua_pcall(L, args, LUA_MULTRET, 0) != 0) {
        size_t length = 0;
        const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
        const std::string_view text = message ? std::string_view(message, length) : std::string_view();
        const size_t unnamed = text.find(" to '?'");
        if (unnamed != std::string_view::npos) {
            lua_pushlstring(L, message, unnamed + 5);
            lua_pushvalue(L, lua_upvalueindex(3));
            lua_pushlstring(L, message + unnamed + 6, length - unnamed - 6);
            lua_concat(L, 3);
        }
        return lua_error(L);
    }
    const int results = lua_gettop(L);
    if (!LuaSandbox::charge(L, workAfter(L, work, byteSixteenths, results, passed)))
        return luaL_error(L, "script ran too long");
    return results;
}

// An error a script catches is priced by the frames it unwinds besides ERROR_COST: LuaJIT walks
// each one, and each C function's frame on the way is unwound as a C++ frame, so a loop
// catching an error raised from the stack's limit costs thousands of times one raised at once.
// pcall runs its function under noteDepth, which notes how deep the error was raised;
// chargeCaught charges the levels between there and itself.
long long errorDepth = 0;

// The number of levels on L's stack. lua_getstack walks from the top to the level asked for,
// so the depth is found by doubling, then halving, in O(depth log depth) frames walked.
long long stackDepth(lua_State* L) {
    lua_Debug frame;
    long long known = 0, beyond = 1; // level `known` exists; `beyond` is tried next
    while (lua_getstack(L, int(beyond), &frame)) {
        known = beyond;
        if (beyond > (1LL << 28)) return known;
        beyond *= 2;
    }
    while (beyond - known > 1) {
        const long long middle = known + (beyond - known) / 2;
        (lua_getstack(L, int(middle), &frame) ? known : beyond) = middle;
    }
    return known + 1;
}

// pcall's error handler: notes the error's depth and passes its value on unchanged. A C
// function, as LuaJIT runs handlers with hooks off.
int noteDepth(lua_State* L) {
    errorDepth = stackDepth(L);
    return 1;
}

// Given what a pcall or coroutine.resume gave back, gives it back unchanged, after charging
// ERROR_COST, the frames unwound and the message's text (copied behind its position, a new
// string or not) when it caught an error (false first).
int chargeCaught(lua_State* L) {
    // Upvalue: whether the call ran under noteDepth (coroutine.resume does not).
    const long long raisedAt = lua_toboolean(L, lua_upvalueindex(1)) ? errorDepth : 0;
    errorDepth = 0;
    if (lua_gettop(L) == 0 || lua_type(L, 1) != LUA_TBOOLEAN || lua_toboolean(L, 1)) return lua_gettop(L);
    const long long unwound = raisedAt > 0 ? std::max(0LL, raisedAt - stackDepth(L)) : 0;
    if (!LuaSandbox::charge(L, LuaSandbox::ERROR_COST + unwound * LuaSandbox::UNWOUND_FRAME_COST +
                                   textLength(L, 2) * kCopiedByteSixteenths / 16))
        return luaL_error(L, "script ran too long");
    return lua_gettop(L);
}

void wrapCharged(lua_State* L, int table, const char* name, Work work, long long byteSixteenths) {
    lua_getfield(L, table, name);
    lua_pushnumber(L, static_cast<double>(work));
    lua_pushstring(L, name);
    lua_pushnumber(L, static_cast<double>(byteSixteenths));
    lua_pushcclosure(L, chargedCall, 4);
    lua_setfield(L, table, name);
}

void chargeLibraryWork(lua_State* L) {
    for (const ChargedFunction& function : kCharged) {
        if (function.library) lua_getfield(L, LUA_GLOBALSINDEX, function.library);
        wrapCharged(L, function.library ? lua_gettop(L) : LUA_GLOBALSINDEX, function.name, function.work,
                    function.byteSixteenths);
        if (function.library) lua_pop(L, 1);
    }
    for (const char* library : kCoercingLibraries) {
        lua_getfield(L, LUA_GLOBALSINDEX, library);
        const int table = lua_gettop(L);
        std::vector<std::string> names;
        for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1))
            if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION)
                names.emplace_back(lua_tostring(L, -2));
        for (const std::string& name : names)
            wrapCharged(L, table, name.c_str(), Work::Coerce, 0);
        lua_pop(L, 1);
    }
}

// ---- opening and closing ----

// Runs in the new state before any script, given chargeCaught (for pcall, then resume) and
// noteDepth: the originals stay reachable only as upvalues. The catching functions stay Lua
// functions, so a coroutine may still yield inside a pcall.
const char kSandboxSetup[] = R"lua(
local caught, caughtResumed, noteDepth = ...
local rawload, rawxpcall, type, error, select = load, xpcall, type, error, select
local function chargedPcall(f, ...) return caught(rawxpcall(f, noteDepth, ...)) end
pcall = function(...)
  if select("#", ...) == 0 then error("bad argument #1 to 'pcall' (value expected)", 2) end
  return chargedPcall(...)
end
if coroutine then
  local rawresume = coroutine.resume
  coroutine.resume = function(...) return caughtResumed(rawresume(...)) end
end
load = function(chunk, name, mode, env) return rawload(chunk, name, "t", env) end
loadstring = function(text, name) return rawload(text, name, "t") end
dofile, loadfile, newproxy = nil, nil, nil
xpcall = function(f, handler, ...)
  if type(handler) ~= "function" then error("bad argument #2 to 'xpcall' (function expected)", 2) end
  local function finish(ok, ...)
    if ok then return true, ... end
    local _, result = chargedPcall(handler, (...))
    return false, result
  end
  return finish(chargedPcall(f, ...))
end
)lua";

} // namespace

std::optional<LuaSandbox::ScriptLine> LuaSandbox::scriptLine(lua_State* L) {
    lua_Debug frame;
    for (int level = 0; lua_getstack(L, level, &frame); ++level) {
        if (!lua_getinfo(L, "Sl", &frame) || frame.currentline <= 0) continue;
        if (std::strcmp(frame.source, "=sandbox") == 0) continue;
        return ScriptLine{frame.short_src, frame.currentline};
    }
    return std::nullopt;
}

void LuaSandbox::startBudget(lua_State* L) {
    instructionsLeft = MAX_INSTRUCTIONS;
    timeUp = 0;
    checkDue = 0;
    evidenceCut = false;
    setHook(L, kHookStep);
}

bool LuaSandbox::charge(lua_State* L, long long cost) {
    instructionsLeft -= cost;
    // A look the alarm asked for is done here too: a library function charging as it goes may
    // not reach the hook for long.
    if (instructionsLeft > 0 && !(checkDue ? ceilingReached() : timeUp)) return true;
    setHook(L, 1);
    return false;
}

bool LuaSandbox::spent() {
    return instructionsLeft <= 0 || timeUp;
}

bool LuaSandbox::cutByEvidence() {
    return evidenceCut;
}

bool LuaSandbox::frameHeld() {
    return frameUsedMs >= evidenceCpuMs && tooFewUnits(frameUnits, frameUsedMs);
}

long long LuaSandbox::left() {
    return std::max(0LL, instructionsLeft);
}

void LuaSandbox::startFrame() {
    heldBeforeMs += heldInFrame();
    frameUsedMs = 0;
    frameUnits = 0;
    LuaPrint::startFrame();
}

void LuaSandbox::startScript() {
    startFrame();
    heldBeforeMs = 0;
}

double LuaSandbox::heldMs() {
    return heldBeforeMs + heldInFrame();
}

double LuaSandbox::frameCpuMs() {
    return frameUsedMs;
}

LuaSandbox::CpuCeiling::CpuCeiling(lua_State* L) {
    const double allowed = frameCpuCeilingMs - frameUsedMs;
    if (!(allowed > 0)) { // the frame's time is used: the call fails at its first instruction
        timeUp = 1;
        setHook(L, 1);
        return;
    }
    running_ = true;
    ceilingRunning = true;
    ceilingAllowedMs = allowed;
    ceilingStartMs = cpuNowMs();
    lookCount = 0;
    look(0);
    unitsAtStart_ = unitsSpent();
    ceilingState.store(L, std::memory_order_relaxed);
    armCeiling(0);
}

LuaSandbox::CpuCeiling::~CpuCeiling() {
    ceilingState.store(nullptr, std::memory_order_relaxed);
    if (!running_) return;
    if (ceilingArmed) app::CpuAlarm::disarm();
    const double now = cpuNowMs();
    frameUsedMs += std::max(0.0, (ceilingPauses > 0 ? pauseStartMs : now) - ceilingStartMs);
    frameUnits += unitsSpent() - unitsAtStart_;
    ceilingRunning = false;
    ceilingArmed = false;
    checkDue = 0;
}

LuaSandbox::CeilingPause::CeilingPause() {
    if (!ceilingRunning) return;
    paused_ = true;
    if (ceilingPauses++ > 0) return;
    if (ceilingArmed) app::CpuAlarm::disarm();
    pauseStartMs = cpuNowMs();
}

LuaSandbox::CeilingPause::~CeilingPause() {
    if (!paused_ || --ceilingPauses > 0 || !ceilingRunning) return;
    const double now = cpuNowMs();
    ceilingStartMs += now - pauseStartMs;
    if (ceilingArmed) armCeiling(now - ceilingStartMs);
}

namespace {
int hostNesting = 0;
} // namespace

LuaSandbox::HostNesting::HostNesting(lua_State* L) {
    if (hostNesting >= MAX_HOST_NESTING)
        luaL_error(L, "library calls nested over %d deep (print, tostring, gsub, sort)", MAX_HOST_NESTING);
    ++hostNesting;
}

LuaSandbox::HostNesting::~HostNesting() {
    --hostNesting;
}

LuaSandbox::HostBytes::HostBytes(lua_State* L) : state_(L) {}

LuaSandbox::HostBytes::~HostBytes() {
    hold(0);
}

bool LuaSandbox::HostBytes::hold(size_t bytes) {
    MemoryCap* cap = capOf(state_);
    if (!cap) {
        held_ = bytes;
        return true;
    }
    if (bytes <= held_) {
        cap->used -= std::min(cap->used, held_ - bytes);
        held_ = bytes;
        return true;
    }
    const size_t more = bytes - held_;
    if (more > MAX_MEMORY - std::min(cap->used, MAX_MEMORY)) {
        cap->hit = true;
        return false;
    }
    cap->used += more;
    held_ = bytes;
    if (onMemoryGrowth) onMemoryGrowth(more);
    return true;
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
    cap.state = L;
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
        LuaSort::install(L);
        LuaPrint::install(L);
        chargeLibraryWork(L);
        if (load(L, kSandboxSetup, "=sandbox") != 0) lua_error(L);
        lua_pushboolean(L, 1);
        lua_pushcclosure(L, chargeCaught, 1);
        lua_pushboolean(L, 0);
        lua_pushcclosure(L, chargeCaught, 1);
        lua_pushcfunction(L, noteDepth);
        lua_call(L, 3, 0);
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
