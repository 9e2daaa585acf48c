#pragma once
// The bridge between a song's Lua script ("data/" + song key + "/modchart.lua") and the play
// screen: it opens one sandboxed LuaJIT state (LuaSandbox), runs the script, publishes the
// start-up globals and the script functions, and then calls script callbacks, writes and
// reads globals and closes the state for the play screen.
//
// The state is static: at most one is open. A state that is replaced or cleared is closed
// once no script call is running on it, never from inside one. Script functions live in a
// process-wide registry by name; each Lua global of a registered name is the one dispatcher
// carrying that name as its upvalue, so registering a name again replaces its body. A host
// function fails a script call by throwing rt::Error: the dispatcher leaves its C++ scope
// before raising the message in Lua, so no C++ frame is unwound by Lua.
//
// Files: ModchartState.cpp (state, registry and dispatch, creation, calls and globals,
// closing, the function list); ModchartStateActors.cpp (actors, Lua sprites, character
// exchanges, field reads).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Dynamic.h"
#include "runtime/Reflect.h"

struct lua_State;
class NxSprite;
class NxTween;

class ModchartState : public rt::Object {
    RT_CLASS(ModchartState)

    // A script function's body: positional arguments (missing ones are absent, extra ones
    // ignored by the body); a null result gives the script no value.
    using HostFunction = std::function<rt::Dynamic(const rt::Args&)>;

    static constexpr const char* ALERT_TITLE = "Vesk Engine Modcharts";
    // A script file larger than this is refused before it is read.
    static constexpr std::uintmax_t MAX_SCRIPT_BYTES = 16u << 20;

    // The open state, or null before the first script, after die and after a script error.
    static lua_State* lua;
    // Script id to picture sprite, for one play: an id keeps naming its picture after
    // destroySprite, so it never falls through to a receptor's number, and a new picture under
    // the id replaces it. The play screen empties it when it goes (forgetLuaSprites), as its
    // pictures are destroyed with it; an id whose picture is gone anyway names no actor. Its
    // entries count as pictures against MAX_SPRITES, and an id is at most MAX_SPRITE_ID bytes.
    static std::map<std::string, Ref<NxSprite>> luaSprites;
    static constexpr size_t MAX_SPRITE_ID = 256;
    // A picture with more pixels than four times the game area (2560 x 1440) is refused from
    // its header, before it is decoded; so is a file larger than MAX_PICTURE_FILE_BYTES.
    static constexpr int64_t MAX_PICTURE_PIXELS = int64_t(4) * 1280 * 720;
    static constexpr std::uintmax_t MAX_PICTURE_FILE_BYTES = std::uintmax_t(32) << 20;
    static void forgetLuaSprites();
    // Waits for the pictures makeLuaSprite queued to be made, giving back the script memory
    // their making holds: at the end of each outermost script call, before a state closes, and
    // when a picture needs the room they hold.
    static void awaitPictures();

    // Opens the current song's script (PlayState::SONG). On a load error it alerts, switches
    // to the main menu and gives a bridge without a state; null for a song without a folder
    // (see Paths::songFolder) or when Lua cannot allocate a state.
    static Ref<ModchartState> createModchartState();

    // Calls the script's global function name; silent when it is missing or fails (see callLua).
    std::string executeState(const std::string& name, const std::vector<rt::Dynamic>& args);
    // The protected call: the status (0 on success) through convert, null without a state. A
    // failure alerts ("LUA ERROR:") and ends the script only when a value left on the stack
    // lies at the position of the status. A script whose outermost calls are cut ("script ran
    // too long") three times in its song, in a row or not, is closed, and the play screen let
    // go of it, traced once.
    rt::Dynamic callLua(const std::string& name, const std::vector<rt::Dynamic>& args,
                        const std::optional<std::string>& type = std::nullopt);
    // The global as a Lua number: Bool as 1 or 0, a String parsed (NaN when no number), null 0.
    void setVar(const std::string& name, const rt::Dynamic& value);
    // The global as a host value through convert; null when nil or without a state. Read as
    // "float", "int" or "bool", a table or other object is null and a text over 256 bytes empty.
    rt::Dynamic getVar(const std::string& name, const std::string& type);
    // A String read as "float", "int" or "bool"; every other value, or no type, unchanged.
    static rt::Dynamic convert(const rt::Dynamic& value, const std::optional<std::string>& type);
    // Closes the state (once no script call runs on it).
    void die();

    // ---- actors (ModchartStateActors.cpp) ----
    // "boyfriend", "dad", "girlfriend", a Lua sprite, a receptor by the integer the id starts
    // with, else the play screen's member of that name; null when none, and for an id whose
    // picture is gone (traced once).
    rt::Dynamic getActorByName(const std::string& id);
    // Shows the song folder's picture fileName + ".png", shrunk to fit the game area, under
    // the id and returns the id. A picture outside the song folder, missing, undecodable or
    // too large (MAX_PICTURE_PIXELS), or an id longer than MAX_SPRITE_ID adds nothing
    // (traced); one the script's memory has no room for fails the call ("not enough memory").
    std::string makeLuaSprite(const std::string& fileName, const std::string& id, Bool drawBehind);
    void changeDadCharacter(const std::string& name);
    void changeBoyfriendCharacter(const std::string& name);
    // The play screen's field, read without its getter; null when there is none.
    rt::Dynamic getPropertyByName(const std::string& name);
    // The text of the value on top of the state's stack, which it pops.
    static std::string getLuaErrorMessage(lua_State* state);
    // Traces a script's error once per script, with the script line it stopped at, cut short.
    static void traceScriptError(lua_State* L, const std::string& message);
    // Traces a text once per script (at most 64 texts a script).
    static void traceScriptProblem(const std::string& text);

    // ---- what a song's script may make ----
    // Pictures (makeSprite) and background videos per song, and tweens running at once: each
    // holds pictures or decoders, and a script may ask in a loop.
    static constexpr int MAX_SPRITES = 64;
    static constexpr int MAX_VIDEOS = 16;
    static constexpr size_t MAX_TWEENS = 4096;
    struct ScriptObjects {
        int sprites = 0;
        int videos = 0;
        std::shared_ptr<int> tweens = std::make_shared<int>(0); // slots held (takeTweenSlot)
        std::vector<std::string> refused;                       // kinds traced as refused
    };
    // The open script's; a new script starts from none.
    static ScriptObjects scriptObjects;
    // Counts one more of a kind; false (traced once per kind and script) at the limit.
    static bool takeSlot(const char* kind, int& made, int most);
    // A slot for one more tween, held by the tween (its callbacks) and given back when they
    // go: when it is destroyed, at its end or with its manager. Null (traced as takeSlot) at the
    // limit; a refusal costs no search.
    static std::shared_ptr<void> takeTweenSlot();

    // ---- registry ----
    // Maps the name to the body and, with a state open, publishes the name in it; a state
    // opened later publishes every name registered. A null function removes the name.
    static void addCallback(const std::string& name, HostFunction function);
    static bool hasCallback(const std::string& name);
    // States opened and not yet closed (at most one, plus one retired during a script call).
    static int openStates();

private:
    void registerFunctions();
    void setStartGlobals();
    void setStrumGlobals();
    void fail(const std::string& text);
    static void backToMenu();
    // Closes the state now or, while a script call runs, once the outermost one returns.
    static void retire(lua_State* state);
};
