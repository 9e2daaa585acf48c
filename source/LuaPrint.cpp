#include "source/LuaPrint.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Error.h"
#include "runtime/Text.h"
#include "source/LuaApi.h"
#include "source/LuaSandbox.h"

namespace {

// print's upvalues: what its state has written this frame, whether the frame's bound was told,
// and the song whose share of the log it writes to (songs).
enum Upvalue { kFrame = 1, kFrameBytes, kFrameNoted, kSong, kUpvalues = kSong };

// What each song's scripts have written in this process, and whether the drop was told: a play
// started again writes to its song's share, not a new one.
struct SongShare {
    double bytes = 0;
    bool noted = false;
};
std::map<std::string, SongShare> songs;

double upvalue(lua_State* L, Upvalue which) {
    return lua_tonumber(L, lua_upvalueindex(which));
}

void setUpvalue(lua_State* L, Upvalue which, double value) {
    lua_pushnumber(L, value);
    lua_replace(L, lua_upvalueindex(which));
}

// Where print's log lines stand: the script line that printed, or this file's.
struct Where {
    std::string file = __FILE__;
    int line = __LINE__;

    size_t prefix() const { return file.size() + std::to_string(line).size() + 3; }
    // The file and the text are shown as log text already.
    void write(const std::string& text) const { rt::traceShown(file.c_str(), line, text); }
};

Where printedAt(lua_State* L) {
    const std::optional<LuaSandbox::ScriptLine> at = LuaSandbox::scriptLine(L);
    return at ? Where{rt::logText(at->file), at->line} : Where();
}

void charge(lua_State* L, long long cost) {
    if (!LuaSandbox::charge(L, cost)) luaL_error(L, "script ran too long");
}

} // namespace

void LuaPrint::startFrame() {
    ++frames;
}

int LuaPrint::print(lua_State* L) {
    const LuaSandbox::HostNesting nesting(L);
    const int count = lua_gettop(L);
    charge(L, CALL_COST + VALUE_COST * count);
    lua_getfield(L, LUA_GLOBALSINDEX, "tostring");
    std::string text;
    bool whole = true;
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t length = 0;
        const int type = lua_type(L, -1);
        const char* value =
            type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tolstring(L, -1, &length) : nullptr;
        if (!value) return luaL_error(L, "'tostring' must return a string to 'print'");
        charge(L, static_cast<long long>(length) +
                      LINE_BREAK_COST * static_cast<long long>(std::count(value, value + length, '\n')));
        if (whole && i > 1) whole = rt::appendLogText(text, "\t", MAX_PRINTED_BYTES, rt::LineBreaks::kept);
        if (whole)
            whole = rt::appendLogText(text, std::string_view(value, length), MAX_PRINTED_BYTES,
                                      rt::LineBreaks::kept);
        lua_pop(L, 1);
    }
    if (!whole) text += " ...";

    double frameBytes = upvalue(L, kFrame) == double(frames) ? upvalue(L, kFrameBytes) : 0;
    bool frameNoted = upvalue(L, kFrameNoted) != 0; // told once for every frame
    size_t songLength = 0;
    const char* songName = lua_tolstring(L, lua_upvalueindex(kSong), &songLength);
    SongShare& song = songs[std::string(songName ? songName : "", songLength)];
    double songBytes = song.bytes;
    setUpvalue(L, kFrame, double(frames));
    setUpvalue(L, kFrameBytes, frameBytes);
    // Once a bound is reached and told, the rest of its frame or song goes without a look.
    if ((songBytes >= double(MAX_SONG_BYTES) && song.noted) ||
        (frameBytes >= double(MAX_FRAME_BYTES) && frameNoted))
        return 0;

    const Where where = printedAt(L);
    std::vector<std::string_view> lines;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(std::string_view(text).substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    size_t written = 0;
    double bytes = 0;
    std::string note;
    for (; written < lines.size(); ++written) {
        const double size = double(where.prefix() + lines[written].size() + 1);
        if (songBytes + bytes + size > double(MAX_SONG_BYTES)) {
            if (!song.noted)
                note = rt::concat("print: ", MAX_SONG_BYTES >> 20,
                                  " MiB of lines in this song; the rest of its lines are dropped");
            song.noted = true;
            songBytes = double(MAX_SONG_BYTES) - bytes;
            break;
        }
        if (frameBytes + bytes + size > double(MAX_FRAME_BYTES)) {
            if (!frameNoted)
                note = rt::concat("print: over ", MAX_FRAME_BYTES >> 10,
                                  " KiB of lines in one frame; the rest of this frame's lines are dropped, "
                                  "as in any later frame that prints as much");
            frameNoted = true;
            frameBytes = double(MAX_FRAME_BYTES) - bytes;
            break;
        }
        bytes += size;
    }
    charge(L, LINE_COST * static_cast<long long>(written) + static_cast<long long>(bytes));
    setUpvalue(L, kFrameBytes, frameBytes + bytes);
    setUpvalue(L, kFrameNoted, frameNoted ? 1 : 0);
    song.bytes = songBytes + bytes;
    for (size_t i = 0; i < written; ++i)
        where.write(std::string(lines[i]));
    if (!note.empty()) where.write(note);
    return 0;
}

void LuaPrint::install(lua_State* L) {
    // A state of no song has a share of its own. Appended, not `"\n" + text`: GCC 12 at -O3
    // reports that operator's inlined insert as an overlapping copy (-Wrestrict).
    std::string song(1, '\n');
    song += std::to_string(LuaSandbox::serial(L));
    setSong(L, song);
}

void LuaPrint::setSong(lua_State* L, const std::string& song) {
    for (int i = 1; i < kSong; ++i)
        lua_pushnumber(L, i == kFrame ? double(frames) : 0);
    lua_pushlstring(L, song.data(), song.size());
    lua_pushcclosure(L, print, kUpvalues);
    lua_setfield(L, LUA_GLOBALSINDEX, "print");
}
