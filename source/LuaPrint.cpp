#include "source/LuaPrint.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Error.h"
#include "runtime/Text.h"
#include "source/LuaApi.h"
#include "source/LuaSandbox.h"

namespace {

// print's upvalues: what its state has written, which holds it to its bounds.
enum Upvalue { kFrame = 1, kFrameBytes, kSongBytes, kNoted, kUpvalues = kNoted };
// Bits of kNoted: the bounds whose drops the log has told.
constexpr int kFrameNoted = 1;
constexpr int kSongNoted = 2;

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
    void write(const std::string& text) const { rt::trace(file.c_str(), line, text); }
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
        charge(L, static_cast<long long>(length));
        if (whole && i > 1) whole = rt::appendLogText(text, "\t", MAX_PRINTED_BYTES, rt::LineBreaks::kept);
        if (whole)
            whole = rt::appendLogText(text, std::string_view(value, length), MAX_PRINTED_BYTES,
                                      rt::LineBreaks::kept);
        lua_pop(L, 1);
    }
    if (!whole) text += " ...";

    double frameBytes = upvalue(L, kFrame) == double(frames) ? upvalue(L, kFrameBytes) : 0;
    double songBytes = upvalue(L, kSongBytes);
    int noted = static_cast<int>(upvalue(L, kNoted));
    setUpvalue(L, kFrame, double(frames));
    setUpvalue(L, kFrameBytes, frameBytes);
    // Once a bound is reached and told, the rest of its frame or song goes without a look.
    if ((songBytes >= double(MAX_SONG_BYTES) && (noted & kSongNoted)) ||
        (frameBytes >= double(MAX_FRAME_BYTES) && (noted & kFrameNoted)))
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
            if (!(noted & kSongNoted))
                note = rt::concat("print: ", MAX_SONG_BYTES >> 20,
                                  " MiB of lines in this song; the rest of its lines are dropped");
            noted |= kSongNoted;
            songBytes = double(MAX_SONG_BYTES) - bytes;
            break;
        }
        if (frameBytes + bytes + size > double(MAX_FRAME_BYTES)) {
            if (!(noted & kFrameNoted))
                note = rt::concat("print: over ", MAX_FRAME_BYTES >> 10,
                                  " KiB of lines in one frame; the rest of this frame's lines are dropped, "
                                  "as in any later frame that prints as much");
            noted |= kFrameNoted;
            frameBytes = double(MAX_FRAME_BYTES) - bytes;
            break;
        }
        bytes += size;
    }
    charge(L, LINE_COST * static_cast<long long>(written) + static_cast<long long>(bytes));
    setUpvalue(L, kFrameBytes, frameBytes + bytes);
    setUpvalue(L, kSongBytes, songBytes + bytes);
    setUpvalue(L, kNoted, noted);
    for (size_t i = 0; i < written; ++i)
        where.write(std::string(lines[i]));
    if (!note.empty()) where.write(note);
    return 0;
}

void LuaPrint::install(lua_State* L) {
    for (int i = 1; i <= kUpvalues; ++i)
        lua_pushnumber(L, i == kFrame ? double(frames) : 0);
    lua_pushcclosure(L, print, kUpvalues);
    lua_setfield(L, LUA_GLOBALSINDEX, "print");
}
