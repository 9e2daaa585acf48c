// Sections: state and closing, registry and dispatchScriptCall, creation, calls and globals, the
// function list.
#include "source/ModchartState.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/tweens/NxTween.h"
#include "platform/app/MessageBox.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "runtime/Text.h"
#include "source/Conductor.h"
#include "source/LoadingState.h"
#include "source/LuaApi.h"
#include "source/LuaPrint.h"
#include "source/LuaSandbox.h"
#include "source/LuaValue.h"
#include "source/MainMenuState.h"
#include "source/ModchartStateLibrary.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "source/VeskEngineData.h"

lua_State* ModchartState::lua = nullptr;
std::map<std::string, Ref<NxSprite>> ModchartState::luaSprites;

// ---- state and closing ----

namespace {

int scriptCallDepth = 0; // script calls running, on any state
int scriptStatesOpen = 0;
std::vector<lua_State*> retiredStates;

void closeRetiredStates() {
    if (scriptCallDepth > 0) return;
    std::vector<lua_State*> states = std::move(retiredStates);
    retiredStates.clear();
    if (!states.empty()) ModchartState::awaitPictures(); // their memory counts in a state
    for (lua_State* state : states) {
        LuaSandbox::close(state);
        --scriptStatesOpen;
    }
}

bool frameHeldCounted = false; // the frame is in heldFrames

// A frame's outermost script calls share the sandbox's CPU ceiling: the calls within one frame
// event of the game (its ticks), or each call alone without a game.
void startFrameOnce() {
    static const NxGame* lastGame = nullptr;
    static Int lastTicks = 0;
    const NxGame* game = NxG::game.get();
    if (game && game == lastGame && game->ticks == lastTicks) return;
    lastGame = game;
    lastTicks = game ? game->ticks : 0;
    LuaSandbox::startFrame();
    frameHeldCounted = false;
}

// Brackets a protected call: the outermost one starts the budget and holds the CPU ceiling,
// and a state retiredStates inside it is closed once the outermost returns.
struct ScriptCallScope {
    explicit ScriptCallScope(lua_State* L) : outermost(scriptCallDepth++ == 0) {
        if (!outermost) return;
        LuaSandbox::startBudget(L);
        startFrameOnce();
        ceiling.emplace(L);
    }
    ~ScriptCallScope() {
        ceiling.reset(); // before any state is closed: its alarm names the state
        if (outermost) ModchartState::awaitPictures();
        --scriptCallDepth;
        closeRetiredStates();
    }
    ScriptCallScope(const ScriptCallScope&) = delete;
    ScriptCallScope& operator=(const ScriptCallScope&) = delete;

    const bool outermost;
    std::optional<LuaSandbox::CpuCeiling> ceiling;
};

// Globals are read and written raw: a script's metatable on _G must not run.
void rawGetGlobal(lua_State* L, const std::string& name) {
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, LUA_GLOBALSINDEX);
}

void rawSetGlobal(lua_State* L, const std::string& name) { // pops the value
    lua_pushlstring(L, name.data(), name.size());
    lua_insert(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
}

std::optional<std::string> luaTextAt(lua_State* L, int index) {
    return LuaValue::text(L, index);
}

// Outermost calls of the open script cut ("script ran too long"), wherever they fall in its
// song: honest content is never cut, and a script cut on every other frame, or once in a
// while, would hold the game as long as one cut on every frame. At kCutsToSwitchOff the
// script is switched off for the rest of its song; so it is at its first cut by evidence of
// work no count sees, which no honest script comes near, at kHeldFramesToSwitchOff frames
// held by such work, whether or not a call was cut, and once its frames have held the game
// past the sandbox's bound, whatever their units (LuaSandbox::heldMs).
constexpr int kCutsToSwitchOff = 3;
constexpr int kHeldFramesToSwitchOff = 3;
int cutCalls = 0;
int heldFrames = 0;

// Why the open script is switched off after its last outermost call; empty when it goes on.
std::string switchOffReason(int status) {
    if (status != 0 && LuaSandbox::cutByEvidence())
        return rt::concat("spent over ", Int(LuaSandbox::evidenceCpuMs),
                          " ms of processor time on work no count sees");
    if (status != 0 && LuaSandbox::spent()) ++cutCalls;
    // The time held is told before the cuts: a call cut at the frame's ceiling adds both, and
    // which of the two passes its bound first must not hang on a few ms of the last look.
    if (LuaSandbox::heldMs() > LuaSandbox::heldCpuMs)
        return rt::concat("held the game over ", Int(LuaSandbox::heldCpuMs), " ms of processor time past ",
                          Int(LuaSandbox::FREE_FRAME_CPU_MS), " ms a frame");
    if (cutCalls >= kCutsToSwitchOff) return rt::concat("was cut ", kCutsToSwitchOff, " times");
    if (!frameHeldCounted && LuaSandbox::frameHeld()) {
        frameHeldCounted = true;
        ++heldFrames;
    }
    if (heldFrames >= kHeldFramesToSwitchOff)
        return rt::concat("held ", kHeldFramesToSwitchOff, " frames on work no count sees");
    return {};
}

// The texts of the first values a main chunk returned: in the call protocol a failed call
// alerts when one lies at the position of its status (see callLua).
std::vector<std::optional<std::string>> chunkResults;

// ---- script errors ----

// Each distinct error is traced once per script; after kMaxTracedErrors, no more.
constexpr size_t kMaxTracedErrors = 64;
constexpr size_t kMaxErrorText = 300;
std::vector<std::string> tracedErrors;

void forgetScriptErrors() {
    tracedErrors.clear();
}

} // namespace

void ModchartState::traceScriptError(lua_State* L, const std::string& message) {
    std::string text = message;
    if (LuaSandbox::memoryCapHit(L) && text.find("not enough memory") != std::string::npos)
        text += " (a song script may hold " + std::to_string(LuaSandbox::MAX_MEMORY >> 20) + " MiB)";
    const std::string& where = LuaSandbox::where();
    if (!where.empty() && text.compare(0, where.size(), where) != 0) text = where + ": " + text;
    traceScriptProblem("script error: " + text);
}

void ModchartState::traceScriptProblem(const std::string& problem) {
    std::string text = problem;
    if (text.size() > kMaxErrorText) text = rt::cutAtCharacter(text, kMaxErrorText) + "...";
    if (std::find(tracedErrors.begin(), tracedErrors.end(), text) != tracedErrors.end()) return;
    if (tracedErrors.size() >= kMaxTracedErrors) return;
    tracedErrors.push_back(text);
    TRACE(text);
    if (tracedErrors.size() == kMaxTracedErrors) TRACE("further script errors are not traced");
}

void ModchartState::retire(lua_State* state) {
    if (!state) return;
    retiredStates.push_back(state);
    closeRetiredStates();
}

int ModchartState::openStates() {
    return scriptStatesOpen;
}

void ModchartState::die() {
    if (!lua) return;
    lua_State* state = lua;
    lua = nullptr;
    retire(state);
}

std::string ModchartState::getLuaErrorMessage(lua_State* state) {
    std::string text = luaTextAt(state, -1).value_or("");
    lua_pop(state, 1);
    return text;
}

// ---- registry and dispatchScriptCall ----

namespace {

std::map<std::string, ModchartState::HostFunction>& scriptRegistry() {
    static std::map<std::string, ModchartState::HostFunction> functions;
    return functions;
}

// What a script function call costs besides HOST_CALL_COST: each value its arguments hold
// (table entries and tables) and each byte of their text (in sixteenths), at what converting
// them and the body's reading of the copies take against a plain instruction on one core
// (bench_script_prices): a name is copied, hashed and compared several times over. A body whose work is large
// is charged on its own (a character change loads the character's art and animations); the rest is held by
// the CPU time the frame's calls share.
constexpr long long kConvertedValueCost = 1'024;
constexpr long long kConvertedByteSixteenths = 80;
constexpr long long kCharacterChangeCost = 1'000'000;

// Charges the running script call a character change, failing it once its budget is spent.
void chargeCharacterChange() {
    if (ModchartState::lua && !LuaSandbox::charge(ModchartState::lua, kCharacterChangeCost))
        throw rt::Error("script ran too long");
}

// The body of one script call. A failure pushes its message and gives -1, after every C++
// object here is gone, so the caller can raise it in Lua.
int dispatchHost(lua_State* L) {
    std::string error;
    try {
        const std::optional<std::string> name = luaTextAt(L, lua_upvalueindex(1));
        auto found = scriptRegistry().find(name.value_or(""));
        if (found == scriptRegistry().end()) return 0;
        const int count = lua_gettop(L);
        if (count > 5) throw rt::Error("> 5 arguments is not supported");
        rt::Args args;
        LuaValue::Size converted;
        for (int i = 1; i <= count; ++i)
            args.push_back(LuaValue::toHost(L, i, &converted));
        if (!LuaSandbox::charge(L, static_cast<long long>(converted.values) * kConvertedValueCost +
                                       static_cast<long long>(converted.bytes) * kConvertedByteSixteenths /
                                           16) ||
            converted.cut)
            throw rt::Error("script ran too long");
        // A copy: the body may register its own name again.
        const ModchartState::HostFunction body = found->second;
        const rt::Dynamic result = body ? body(args) : rt::Dynamic();
        if (result.isNull()) return 0;
        return LuaValue::push(L, result) ? 1 : 0;
    } catch (const std::exception& e) {
        error = e.what();
    }
    lua_pushlstring(L, error.data(), error.size());
    return -1;
}

int dispatchScriptCall(lua_State* L) {
    if (!LuaSandbox::charge(L, LuaSandbox::HOST_CALL_COST)) return luaL_error(L, "script ran too long");
    const int results = dispatchHost(L);
    if (results < 0) return lua_error(L);
    return results;
}

void publishScriptFunction(lua_State* L, const std::string& name) {
    const int status = LuaSandbox::protect(L, [&name](lua_State* L) {
        lua_pushlstring(L, name.data(), name.size());
        lua_pushcclosure(L, dispatchScriptCall, 1);
        rawSetGlobal(L, name);
    });
    if (status != 0) ModchartState::traceScriptError(L, ModchartState::getLuaErrorMessage(L));
}

} // namespace

void ModchartState::addCallback(const std::string& name, HostFunction function) {
    if (!function) {
        scriptRegistry().erase(name); // a global of the name left in a state now gives nothing
        return;
    }
    scriptRegistry()[name] = std::move(function);
    if (lua) publishScriptFunction(lua, name);
}

bool ModchartState::hasCallback(const std::string& name) {
    return scriptRegistry().count(name) != 0;
}

// ---- creation ----

namespace {

// The script's text, or the error message luaL_loadfile would give.
std::optional<std::string> readScript(const std::string& id, std::string& error) {
    const size_t colon = id.find(':');
    const std::string shown = colon == std::string::npos ? id : id.substr(colon + 1);
    error = "cannot open " + shown;
    const std::optional<std::string> file = Paths::filePath(id);
    if (!file) return std::nullopt;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(*file, ec);
    if (ec || !std::filesystem::is_regular_file(*file, ec)) return std::nullopt;
    if (size > ModchartState::MAX_SCRIPT_BYTES) {
        error = "cannot read " + shown + ": larger than " + std::to_string(ModchartState::MAX_SCRIPT_BYTES) +
                " bytes";
        return std::nullopt;
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    text.resize(static_cast<size_t>(size));
    in.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

} // namespace

Ref<ModchartState> ModchartState::createModchartState() {
    const std::string key = Paths::songFolder(PlayState::SONG.get("song").toString());
    if (key.empty()) {
        TRACE("no script for a song without a folder");
        return nullptr;
    }
    TRACE("opening a lua state (because we are cool :))");
    if (lua) {
        lua_State* old = lua;
        lua = nullptr;
        retire(old);
    }
    lua = LuaSandbox::open();
    if (!lua) {
        TRACE(LuaApi::error().empty() ? "no memory for a lua state" : "no lua state: LuaJIT is unavailable");
        return nullptr;
    }
    ++scriptStatesOpen;
    if (LuaSandbox::protect(lua, [&key](lua_State* L) { LuaPrint::setSong(L, key); }) != 0)
        lua_settop(lua, 0);
    forgetScriptErrors();
    cutCalls = 0;
    heldFrames = 0;
    LuaSandbox::startScript();
    frameHeldCounted = false;
    chunkResults.clear();
    scriptObjects = {};
    TRACE("Lua version: ", LUA_VERSION);
    TRACE("LuaJIT version: ", LUAJIT_VERSION);

    Ref<ModchartState> state = make<ModchartState>();
    lua_State* L = lua;
    const std::string id = Paths::luaPath(key + "/modchart");
    std::string error;
    const std::optional<std::string> text = readScript(id, error);
    int status = LUA_ERRFILE;
    if (text) {
        const size_t colon = id.find(':');
        const std::string chunkName = "@" + (colon == std::string::npos ? id : id.substr(colon + 1));
        ScriptCallScope scope(L);
        const int outer = LuaSandbox::protect(L, [&](lua_State* L) {
            status = LuaSandbox::load(L, *text, chunkName);
            if (status == 0) status = LuaSandbox::call(L, 0, LUA_MULTRET);
            if (status != 0) {
                error = luaTextAt(L, -1).value_or("");
                return;
            }
            for (int i = 1; i <= std::min(lua_gettop(L), 8); ++i)
                chunkResults.push_back(luaTextAt(L, i));
        });
        if (outer != 0) {
            status = outer;
            error = getLuaErrorMessage(L);
        }
    }
    if (status != 0) {
        if (text) traceScriptError(L, error);
        state->fail("LUA COMPILE ERROR:\n" + error);
        return state;
    }
    if (lua != L) return state; // the script's main chunk cannot reach the game; defensive only

    state->setStartGlobals();
    state->registerFunctions();
    state->setStrumGlobals();
    return state;
}

void ModchartState::fail(const std::string& text) {
    app::showMessageBox(ALERT_TITLE, text);
    die();
    backToMenu();
}

void ModchartState::backToMenu() {
    if (NxG::game) NxG::switchState(LoadingState::getNextState(make<MainMenuState>(), false));
}

void ModchartState::setStartGlobals() {
    const Ref<PlayState> play = PlayState::instance;
    const Ref<NxCamera> hud = play ? play->camHUD : nullptr;
    const rt::Dynamic scrollSpeed = VeskEngineData::setting("scrollSpeed");
    const bool chartSpeed = scrollSpeed.isNumber() && scrollSpeed.toFloat() == 1;

    setVar("difficulty", PlayState::storyDifficulty);
    setVar("bpm", Conductor::bpm);
    setVar("scrollspeed", chartSpeed ? PlayState::SONG.get("speed") : scrollSpeed);
    setVar("fpsCap", VeskEngineData::setting("fpsCap"));
    setVar("downscroll", VeskEngineData::setting("downscroll"));
    setVar("flashing", VeskEngineData::setting("flashing"));
    setVar("distractions", VeskEngineData::setting("distractions"));
    setVar("curStep", 0);
    setVar("curBeat", 0);
    setVar("crochet", Conductor::stepCrochet);
    setVar("safeZoneOffset", Conductor::safeZoneOffset);
    setVar("hudZoom", hud ? hud->zoom : 0);
    setVar("cameraZoom", NxG::camera ? NxG::camera->zoom : 0);
    setVar("cameraAngle", NxG::camera ? NxG::camera->angle : 0);
    setVar("camHudAngle", hud ? hud->angle : 0);
    setVar("followXOffset", 0);
    setVar("followYOffset", 0);
    setVar("showOnlyStrums", false);
    setVar("strumLine1Visible", true);
    setVar("strumLine2Visible", true);
    setVar("screenWidth", NxG::width);
    setVar("screenHeight", NxG::height);
    setVar("windowWidth", NxG::width);
    setVar("windowHeight", NxG::height);
    setVar("hudWidth", hud ? hud->width : 0);
    setVar("hudHeight", hud ? hud->height : 0);
    setVar("mustHit", false);
    setVar("strumLineY", play && play->strumLine ? play->strumLine->y : 0);
}

void ModchartState::setStrumGlobals() {
    const Ref<NxTypedGroup<NxSprite>> strums = PlayState::strumLineNotes;
    if (!strums) return;
    for (size_t i = 0; i < strums->members->size(); ++i) {
        const Ref<NxSprite> strum = strums->members->at(i);
        if (!strum) continue;
        const std::string n = std::to_string(i);
        TRACE(strum->x, " ", strum->y, " ", strum->angle, " | strum", n);
        setVar("defaultStrum" + n + "X", std::floor(strum->x));
        setVar("defaultStrum" + n + "Y", std::floor(strum->y));
        setVar("defaultStrum" + n + "Angle", std::floor(strum->angle));
        TRACE("Adding strum", n);
    }
}

// ---- calls and globals ----

namespace {

// The longest text a read as a number or flag converts.
constexpr size_t kMaxScalarText = 256;

} // namespace

std::string ModchartState::executeState(const std::string& name, const std::vector<rt::Dynamic>& args) {
    return callLua(name, args).toString();
}

rt::Dynamic ModchartState::callLua(const std::string& name, const std::vector<rt::Dynamic>& args,
                                   const std::optional<std::string>& type) {
    lua_State* L = lua;
    if (!L) return rt::Dynamic();
    const Ref<rt::Object> keep = shared_from_this(); // the script may end the song and drop its bridge
    ScriptCallScope scope(L);                        // L stays open until this call is done with it
    int status = 0;
    bool missing = false;
    std::optional<std::string> top;
    const int outer = LuaSandbox::protect(L, [&](lua_State* L) {
        if (!lua_checkstack(L, int(std::min<size_t>(args.size(), 4096)) + 2)) {
            status = LUA_ERRMEM;
            top = "stack overflow";
            return;
        }
        rawGetGlobal(L, name);
        if (lua_type(L, -1) == LUA_TNIL) { // as the call would fail, without running anything
            status = LUA_ERRRUN;
            top = "attempt to call a nil value";
            missing = true;
            return;
        }
        int pushed = 0;
        for (const rt::Dynamic& arg : args)
            if (pushed < 4096 && LuaValue::push(L, arg)) ++pushed;
        status = LuaSandbox::call(L, pushed, 1);
        top = luaTextAt(L, -1);
    });
    if (outer != 0) {
        status = outer;
        top = getLuaErrorMessage(L);
    }
    // A script need not have every callback.
    if (status != 0 && !missing) traceScriptError(L, top.value_or("(an error value that is not text)"));
    scope.ceiling.reset(); // the call's time is in its frame's
    if (scope.outermost && !missing && lua == L) {
        const std::string reason = switchOffReason(status);
        if (!reason.empty()) {
            // A script that runs too long again and again would play its song at a few frames
            // a second: it stops here, and the song goes on without it at its full rate.
            TRACE("the song's script ", reason, ": it is switched off for the rest of the song");
            die();
            if (PlayState::luaModchart.get() == this) PlayState::luaModchart = nullptr;
            return convert(Int(status), type);
        }
    }
    // Usually the main chunk returned nothing, so after a failure no value sits at the
    // position of the status and the failure is silent; a value there makes it an alert.
    std::optional<std::string> left;
    if (status != 0 && size_t(status) <= chunkResults.size()) left = chunkResults[size_t(status) - 1];
    if (left && top) {
        app::showMessageBox(ALERT_TITLE, "LUA ERROR:\n" + *left + "\n" + "C++ things: " + *top);
        if (lua == L) die();
        backToMenu();
    }
    return convert(Int(status), type);
}

void ModchartState::setVar(const std::string& name, const rt::Dynamic& value) {
    if (!lua) return;
    Float number = 0;
    if (value.isString())
        number = rt::parseFloat(value.asString()).value_or(std::nan(""));
    else if (value.isNumber() || value.isBool())
        number = value.toFloat();
    const int status = LuaSandbox::protect(lua, [&](lua_State* L) {
        lua_pushnumber(L, number);
        rawSetGlobal(L, name);
    });
    if (status != 0) traceScriptError(lua, getLuaErrorMessage(lua));
}

rt::Dynamic ModchartState::getVar(const std::string& name, const std::string& type) {
    if (!lua) return rt::Dynamic();
    // A read as a number or flag takes only a number, a boolean or a short string: the play
    // screen reads its globals every frame, and a table or a long text set once would be
    // converted whole on each (a table reads as nil, a long text as no number).
    const bool scalar = type == "float" || type == "int" || type == "bool";
    rt::Dynamic value;
    const int status = LuaSandbox::protect(lua, [&](lua_State* L) {
        rawGetGlobal(L, name);
        const int kind = lua_type(L, -1);
        if (!scalar || kind == LUA_TBOOLEAN || kind == LUA_TNUMBER)
            value = LuaValue::toHost(L, -1);
        else if (kind == LUA_TSTRING)
            value =
                lua_objlen(L, -1) <= kMaxScalarText ? LuaValue::toHost(L, -1) : rt::Dynamic(std::string());
    });
    if (status != 0) {
        traceScriptError(lua, getLuaErrorMessage(lua));
        return rt::Dynamic();
    }
    if (value.isNull()) return value;
    return convert(value, type);
}

rt::Dynamic ModchartState::convert(const rt::Dynamic& value, const std::optional<std::string>& type) {
    if (!value.isString() || !type) return value;
    const std::string& text = value.asString();
    if (*type == "float") return rt::Dynamic(rt::parseFloat(text).value_or(std::nan("")));
    if (*type == "int") {
        const std::optional<Int> number = rt::parseInt(text);
        return number ? rt::Dynamic(*number) : rt::Dynamic();
    }
    if (*type == "bool") return rt::Dynamic(text == "true");
    return value;
}

// ---- what a script may make ----

ModchartState::ScriptObjects ModchartState::scriptObjects;

bool ModchartState::takeSlot(const char* kind, int& made, int most) {
    if (made < most) {
        ++made;
        return true;
    }
    if (std::find(scriptObjects.refused.begin(), scriptObjects.refused.end(), kind) ==
        scriptObjects.refused.end()) {
        scriptObjects.refused.push_back(kind);
        TRACE("a song script may make ", most, " ", kind, ": no more made");
    }
    return false;
}

std::shared_ptr<void> ModchartState::takeTweenSlot() {
    const std::shared_ptr<int> running = scriptObjects.tweens;
    int taken = *running;
    if (!takeSlot("tweens running at once", taken, int(MAX_TWEENS))) return nullptr;
    *running = taken;
    // Any object will do: its deleter gives the slot back, to the script that took it.
    return std::shared_ptr<void>(new char(0), [running](void* slot) {
        delete static_cast<char*>(slot);
        --*running;
    });
}

// ---- the function list ----

namespace {

std::string scriptTextArg(const rt::Args& args, size_t i) {
    return i < args.size() && !args[i].isNull() ? args[i].toString() : std::string();
}

// True for the Lua boolean true and a number whose whole part is not 0.
bool scriptFlagArg(const rt::Args& args, size_t i) {
    if (i >= args.size()) return false;
    if (args[i].isBool()) return args[i].asBool();
    if (args[i].isNumber()) return std::trunc(args[i].toFloat()) != 0;
    return false;
}

} // namespace

void ModchartState::registerFunctions() {
    const std::weak_ptr<ModchartState> weak = std::static_pointer_cast<ModchartState>(shared_from_this());
    addCallback("makeSprite", [weak](const rt::Args& args) {
        const Ref<ModchartState> self = weak.lock();
        if (!self) return rt::Dynamic();
        if (!takeSlot("pictures", scriptObjects.sprites, MAX_SPRITES))
            return rt::Dynamic(scriptTextArg(args, 1));
        return rt::Dynamic(
            self->makeLuaSprite(scriptTextArg(args, 0), scriptTextArg(args, 1), scriptFlagArg(args, 2)));
    });
    addCallback("changeDadCharacter", [weak](const rt::Args& args) {
        chargeCharacterChange();
        if (const Ref<ModchartState> self = weak.lock()) self->changeDadCharacter(scriptTextArg(args, 0));
        return rt::Dynamic();
    });
    addCallback("changeBoyfriendCharacter", [weak](const rt::Args& args) {
        chargeCharacterChange();
        if (const Ref<ModchartState> self = weak.lock())
            self->changeBoyfriendCharacter(scriptTextArg(args, 0));
        return rt::Dynamic();
    });
    addCallback("getProperty", [weak](const rt::Args& args) {
        const Ref<ModchartState> self = weak.lock();
        if (!self) return rt::Dynamic();
        const rt::Dynamic value = self->getPropertyByName(scriptTextArg(args, 0));
        // An object has no Lua form: the script reads nil.
        return value.isObject() || value.isFunction() ? rt::Dynamic() : value;
    });

    // In this order: a name given twice keeps its second body.
    for (auto& [name, body] : modchartLibrary(weak))
        scriptRegistry()[name] = std::move(body);
    // Every registered name, those added before this state opened included.
    for (const auto& entry : scriptRegistry())
        publishScriptFunction(lua, entry.first);
}

RT_REFLECT(ModchartState, "ModchartState", rt::Object) {}
