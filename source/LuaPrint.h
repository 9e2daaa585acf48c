#pragma once
// print for song scripts: the values as tostring gives them, separated by tabs, written to the
// game's log (standard error, a line at a time) under the script line that printed them. Each
// line a print makes, its text's line breaks included, is led by that file and line, so a
// script cannot pass its text off as the game's; other control characters, C1 ones too, are
// shown escaped as in Lua source ("\27"), as all song text in the log is (rt::logText). A
// print's text is cut past MAX_PRINTED_BYTES. A script's lines take at most MAX_FRAME_BYTES of
// the log a frame and MAX_SONG_BYTES for its song in the life of the process, however often the
// song is played again; past either the rest is dropped, and the log says so once. Its cost is
// charged to the script's budget: every byte tostring gives, whatever made it (a __tostring), and
// every line written.

#include <cstddef>
#include <string>

struct lua_State;

class LuaPrint {
public:
    static constexpr size_t MAX_PRINTED_BYTES = 16 << 10;
    // A script's lines in the log, each counted whole (its file and line, text and line end).
    static constexpr size_t MAX_FRAME_BYTES = 32 << 10;
    static constexpr size_t MAX_SONG_BYTES = 8 << 20;
    // What a print costs, in instructions: the call, each value (a tostring call), each byte a
    // tostring gives, and each line written with its bytes.
    static constexpr long long CALL_COST = 100;
    static constexpr long long VALUE_COST = 50;
    static constexpr long long LINE_COST = 1'000;
    // What each line break in a value costs besides its byte: the text is copied into the log's
    // form a run at a time, and each break ends a run.
    static constexpr long long LINE_BREAK_COST = 3;

    // Sets print in the state, with a share of the log of its own. Call protected.
    static void install(lua_State* L);
    // Gives the state's print its song's share of the log, before the script runs. Call
    // protected.
    static void setSong(lua_State* L, const std::string& song);
    // Starts a new frame for every state's print (LuaSandbox::startFrame).
    static void startFrame();

    LuaPrint() = delete;

private:
    static int print(lua_State* L);
    static inline long long frames = 0;
};
