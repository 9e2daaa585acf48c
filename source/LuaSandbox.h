#pragma once
// A Lua state for a song's script: base, table, string, math and bit only. A script comes
// with a song from anywhere, and none of the game's script functions needs files, processes,
// modules, the debug library or the FFI, so io, os, package (and require), debug, jit and ffi
// are not opened; dofile and loadfile are gone, and load and loadstring take text only, as
// the script itself is loaded: LuaJIT bytecode can break out of any sandbox. newproxy is gone
// too: it is the one way to give a script's object a finalizer, and finalizers run outside
// any call the game can bound.
//
// A script runs inside the game's frame, so a call that does not end would freeze the game:
// each outermost call gets MAX_INSTRUCTIONS virtual-machine instructions, after which every
// further instruction fails the call ("script ran too long"), a pcall in the script included.
// The count is taken by a hook, which compiled traces skip, so the state runs interpreted.
// Work that grows with its data is charged to the same budget by its size: each script
// function call (charge), each step of the string library's pattern matchers, which are
// replaced by counting ones, the library functions whose work grows with their strings and
// tables (string.rep, upper, format, table.concat, sort, insert, unpack, load, tostring,
// tonumber, the math and bit functions given text, collectgarbage and the like) by the bytes,
// values and entries they handle, whether or not their result is new, every byte the
// state allocates, and every error a script catches (pcall, xpcall, coroutine.resume, a
// failed load), whose raising costs thousands of instructions, and its unwinding more for each
// frame it unwinds. xpcall runs its handler
// after the failed call has unwound, as an ordinary call: LuaJIT runs a handler with hooks
// off, where a loop in it could never be cut.
//
// table.sort is the sandbox's own, which charges each comparison (LuaSort).
//
// Whether a call is cut is decided by these counts alone, the same on every machine. What no
// count sees, such as a concatenation or a comparison of two long strings (one instruction
// each) or a game function whose body takes long, is stopped by evidence: counted work costs
// at most a few tens of nanoseconds a unit on any machine the game supports, so a call that
// has used EVIDENCE_CPU_MS of the thread's processor time while spending fewer units than that
// time holds at EVIDENCE_NS_PER_UNIT (ten times the costliest honest rate) is cut, and its
// script is switched off (ModchartState). The window slides by a quarter of itself, so such work
// after counted work is found as soon; a CPU alarm brings each look, since work inside one
// instruction never reaches the hook. A frame whose calls together used that much time on
// as few units is held (frameHeld). A rate alone cannot hold work no count sees mixed with
// counted work (a rate times the budget is tens of seconds), so a frame's time is bounded
// whatever its units: a frame's outermost calls share MAX_FRAME_CPU_MS (CpuCeiling), after which
// every further instruction fails the same way, and what a frame's calls take past
// FREE_FRAME_CPU_MS is the time they held the game (heldMs), summed over the script's song and never
// given back, so holds spaced however far apart add up; past MAX_HELD_CPU_MS the script is switched
// off (ModchartState). The kernel's time counts as the rest does: on a virtual machine that samples
// processor time by ticks, its split from user time is a sample, not a measure. Host work charged
// by its size (a picture's pixels) is left out of the time (CeilingPause).
//
// Memory: the state allocates through a counting wrapper of LuaJIT's own allocator, which
// refuses to go past MAX_MEMORY; Lua then fails the allocating call with "not enough memory".
// What the host builds for a call (HostBytes) counts in the same memory. Every call the host
// makes into a state must therefore be protected (protect, call): an unprotected allocation
// that fails ends the process.
//
// print writes its lines to the game's log, with the script line that printed them, within
// bounds per frame and per song (LuaPrint).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

struct lua_State;

class LuaSandbox {
public:
    static constexpr long long MAX_INSTRUCTIONS = 200'000'000;
    // What one script function call costs, in instructions, besides what it converts (see
    // ModchartState): a loop of calls to a cheap function may not hold the frame much longer
    // than a loop of plain instructions.
    static constexpr long long HOST_CALL_COST = 1'000;
    // What an error a script catches costs: raising, unwinding and its message.
    static constexpr long long ERROR_COST = 10'000;
    // What each stack level an error unwinds costs besides, up to where it is caught; a C
    // function that called back into Lua (a gsub's replacement, a sort's order) costs
    // UNWOUND_C_FRAME_COST more, as its frame is unwound as a C++ frame is.
    static constexpr long long UNWOUND_FRAME_COST = 48;
    static constexpr long long UNWOUND_C_FRAME_COST = 400;
    // What each byte the state allocates costs, in instructions: fresh memory costs the
    // kernel's time for its pages besides the writing, several instructions' time a byte on a
    // virtual machine whose faults are slow, so a budget spent on memory made and dropped takes
    // about the time of a plain one. A call may still make about 95 MiB.
    static constexpr long long ALLOCATED_BYTE_COST = 2;
    static constexpr size_t MAX_MEMORY = size_t(256) << 20;
    // The thread's processor time a frame's outermost script calls share, whatever they do:
    // above what the costliest whole budget of charged work takes on a machine's 2 cores beside
    // other processes' memory-heavy load with page faults of 18 us (a gsub of a 32 MiB string:
    // 2.3 s at the worst measured).
    static constexpr double MAX_FRAME_CPU_MS = 3'000;
    // What a frame's calls may take and hold nothing (the game still shows 10 frames a second),
    // what they take past it adding to the time the script held the game over its whole song
    // (nothing is given back: a hold spaced out by light frames would otherwise come back again
    // and again), and the most it may hold: above what the costliest honest calls in a row hold
    // there (200 MiB of strings over 4 updates: 3.0 s, and 4.2 s beside the load of other builds
    // besides) and what heavy work at each of a long song's section changes holds in all. So
    // whatever a script mixes, and however long its song, it holds the game at most about 9 s in
    // all before it is switched off (three frames at the ceiling; four of 2.1 s, fifteen of half
    // a second, one of 2 s every 2,000 frames: 8 s).
    static constexpr double FREE_FRAME_CPU_MS = 100;
    static constexpr double MAX_HELD_CPU_MS = 6'000;
    // The evidence of work no count sees: the window of a call's processor time looked at, and
    // the most a unit of counted work may take in it (the costliest honest mix measured 10-20 ns a
    // unit on a machine whose page faults are slow; a plain instruction takes about 2).
    static constexpr double EVIDENCE_CPU_MS = 1'000;
    static constexpr double EVIDENCE_NS_PER_UNIT = 200;
    // The ceiling and the evidence's look in force: the game's own in the game. Tests raise them
    // where the budget decides and lower the ceiling to try it alone.
    static inline double frameCpuCeilingMs = MAX_FRAME_CPU_MS;
    static inline double evidenceCpuMs = EVIDENCE_CPU_MS;
    static inline double heldCpuMs = MAX_HELD_CPU_MS;
    // The thread's processor time in ms the sandbox reads: null in the game (the thread's own);
    // a test stands in a clock of its own (the alarm is then not armed, and the hook reads it).
    static inline double (*cpuClock)() = nullptr;

    // Null when LuaJIT is not installed (LuaApi traces why) or cannot allocate the state.
    static lua_State* open();
    // Closes a state open() made; null is ignored.
    static void close(lua_State* L);
    // Starts a new instruction budget; called before each outermost protected call.
    static void startBudget(lua_State* L);
    // Takes cost from the budget; false once it is spent, and from then on every instruction
    // of the call fails.
    static bool charge(lua_State* L, long long cost);
    // Whether the budget started last is spent, by instructions, by evidence or by the CPU
    // ceiling: a call that failed with it was cut ("script ran too long").
    static bool spent();
    // Whether the budget started last was cut by evidence of work no count sees.
    static bool cutByEvidence();
    // Instructions left of the budget started last (0 once spent).
    static long long left();

    // Starts a new frame: the CPU ceilings after it share frameCpuCeilingMs anew. The frame before
    // adds what its calls took past FREE_FRAME_CPU_MS to the time held.
    static void startFrame();
    // Starts a new script: it has held nothing, and its frame has its whole time.
    static void startScript();
    // The processor time the script's frames have held the game, this one's included (see
    // FREE_FRAME_CPU_MS).
    static double heldMs();
    // The processor time the frame's outermost calls have used so far.
    static double frameCpuMs();
    // Whether the frame's outermost calls so far have used evidenceCpuMs of processor time or
    // more on too few units for it: the frame was held by work no count sees, though no one
    // call showed it.
    static bool frameHeld();
    // Holds an outermost call on L, while it lives, to what is left of the frame's CPU time;
    // once that is used, the budget is spent. Made after startBudget, on the thread that runs
    // the call; the time used is taken from the frame when it goes.
    class CpuCeiling {
    public:
        explicit CpuCeiling(lua_State* L);
        ~CpuCeiling();
        CpuCeiling(const CpuCeiling&) = delete;
        CpuCeiling& operator=(const CpuCeiling&) = delete;

    private:
        bool running_ = false;
        long long unitsAtStart_ = 0;
    };
    // Leaves the host work done while it lives out of the running call's CPU ceiling: work
    // whose size is bounded and charged to the budget on its own (a picture's pixels). Nothing
    // when no ceiling runs.
    class CeilingPause {
    public:
        CeilingPause();
        ~CeilingPause();
        CeilingPause(const CeilingPause&) = delete;
        CeilingPause& operator=(const CeilingPause&) = delete;

    private:
        bool paused_ = false;
    };

    // How deep the sandbox's C functions that run script code inside themselves (print, sort,
    // gsub, the charged library functions: a __tostring, a comparator, a replacement, a load's
    // reader) may nest: each level takes the C stack, whose frames a sanitized or debug build
    // makes several times larger, so the library's own limit on C calls is not a bound that
    // holds in every build. Honest nesting is a few levels.
    static constexpr int MAX_HOST_NESTING = 16;
    // Held by each such function while it runs; made past MAX_HOST_NESTING, it fails the call
    // with a script error instead.
    class HostNesting {
    public:
        explicit HostNesting(lua_State* L);
        ~HostNesting();
        HostNesting(const HostNesting&) = delete;
        HostNesting& operator=(const HostNesting&) = delete;
    };

    // Bytes the host holds for a call running on a state (a gsub's result being built, a
    // picture being read): counted in the state's memory while it lives, as if Lua held them,
    // so the cap sees them beside the script's own and beside each other. The work of filling
    // them is for the holder to charge. A null state counts nothing and refuses nothing.
    class HostBytes {
    public:
        explicit HostBytes(lua_State* L);
        ~HostBytes();
        HostBytes(const HostBytes&) = delete;
        HostBytes& operator=(const HostBytes&) = delete;
        // Holds this many bytes in all; false, and nothing changed, when the growth does not
        // fit the cap (the cap is then noted as hit).
        bool hold(size_t bytes);
        size_t held() const { return held_; }

    private:
        lua_State* state_;
        size_t held_ = 0;
    };
    // Called with each growth of a state's memory, Lua's or the host's, in bytes: the fresh
    // pages it touches. Null in the game; a test sets it to give those pages the cost a slow
    // machine's page faults have.
    static inline void (*onMemoryGrowth)(size_t bytes) = nullptr;
    // The innermost running script line; the sandbox's own wrappers (xpcall) and C functions
    // are passed over. Null when there is none.
    struct ScriptLine {
        std::string file;
        int line = 0;
    };
    static std::optional<ScriptLine> scriptLine(lua_State* L);
    // Loads Lua source text (never bytecode) as a function on the stack and gives 0, or
    // pushes the error message and gives the error code, as luaL_loadbuffer does.
    static int load(lua_State* L, const std::string& text, const std::string& chunkName);

    // Runs body inside a protected call: 0, or the error status with the message pushed.
    // Values the body leaves on the stack are dropped. A C++ exception from the body fails
    // the call with its text.
    static int protect(lua_State* L, const std::function<void(lua_State*)>& body);
    // lua_pcall of the function below the args, noting where a failure was raised (where()).
    static int call(lua_State* L, int args, int results);
    // "file:line" of the script line the last failed call() stopped at; empty when unknown
    // (a memory failure is raised without running any handler).
    static const std::string& where();

    // Bytes the state holds now, and whether the cap refused an allocation since open.
    static size_t memoryUsed(lua_State* L);
    static bool memoryCapHit(lua_State* L);
    // A number unique to each state opened in this process (a later state at the address of a
    // closed one has another); 0 for null or a state open() did not make.
    static long long serial(lua_State* L);

    LuaSandbox() = delete;
};
