// Sections: the matcher, captures, the four functions, installing.
#include "source/LuaPatterns.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "source/LuaApi.h"
#include "source/LuaSandbox.h"

namespace {

constexpr int kMaxCaptures = 32;
constexpr int kMaxDepth = 200;
constexpr long long kChargeEvery = 4096;
constexpr long CAP_UNFINISHED = -1;
constexpr long CAP_POSITION = -2;
const char kSpecials[] = "^$*+?.([%-";

// ---- the matcher ----

struct Matcher {
    Matcher(lua_State* state, const char* s, size_t length, const char* p, size_t patternLength)
        : L(state), subject(s), subjectEnd(s + length), patternEnd(p + patternLength) {}

    lua_State* L;
    const char* subject;
    const char* subjectEnd;
    const char* patternEnd;
    int level = 0;
    int depth = 0;
    long long steps = 0;
    struct {
        const char* start;
        long length;
    } captures[kMaxCaptures] = {};

    // One unit of work; every kChargeEvery units are taken from the budget.
    void step() {
        if (++steps < kChargeEvery) return;
        settle();
    }
    void settle() {
        const long long taken = steps;
        steps = 0;
        if (!LuaSandbox::charge(L, taken)) luaL_error(L, "script ran too long");
    }

    static bool inClass(int c, int cl) {
        bool found;
        switch (std::tolower(cl)) {
        case 'a':
            found = std::isalpha(c);
            break;
        case 'c':
            found = std::iscntrl(c);
            break;
        case 'd':
            found = std::isdigit(c);
            break;
        case 'g':
            found = std::isgraph(c);
            break;
        case 'l':
            found = std::islower(c);
            break;
        case 'p':
            found = std::ispunct(c);
            break;
        case 's':
            found = std::isspace(c);
            break;
        case 'u':
            found = std::isupper(c);
            break;
        case 'w':
            found = std::isalnum(c);
            break;
        case 'x':
            found = std::isxdigit(c);
            break;
        case 'z':
            found = c == 0;
            break;
        default:
            return cl == c;
        }
        return std::islower(cl) ? found : !found;
    }

    // p at '[', end at its closing ']'.
    bool inSet(int c, const char* p, const char* end) {
        bool negate = false;
        if (*(p + 1) == '^') {
            negate = true;
            ++p;
        }
        while (++p < end) {
            step();
            if (*p == '%') {
                ++p;
                if (inClass(c, static_cast<unsigned char>(*p))) return !negate;
            } else if (*(p + 1) == '-' && p + 2 < end) {
                if (static_cast<unsigned char>(*p) <= c && c <= static_cast<unsigned char>(*(p + 2)))
                    return !negate;
                p += 2;
            } else if (static_cast<unsigned char>(*p) == c) {
                return !negate;
            }
        }
        return negate;
    }

    bool single(const char* s, const char* p, const char* ep) {
        if (s >= subjectEnd) return false;
        step();
        const int c = static_cast<unsigned char>(*s);
        switch (*p) {
        case '.':
            return true;
        case '%':
            return inClass(c, static_cast<unsigned char>(*(p + 1)));
        case '[':
            return inSet(c, p, ep - 1);
        default:
            return static_cast<unsigned char>(*p) == c;
        }
    }

    // The end of the single-character item at p.
    const char* itemEnd(const char* p) {
        switch (*p++) {
        case '%':
            if (p >= patternEnd) luaL_error(L, "malformed pattern (ends with '%%')");
            return p + 1;
        case '[':
            if (*p == '^') ++p;
            do { // the first character of a set is never its end, even ']'
                if (p >= patternEnd) luaL_error(L, "malformed pattern (missing ']')");
                if (*(p++) == '%' && p < patternEnd) ++p;
            } while (*p != ']');
            return p + 1;
        default:
            return p;
        }
    }

    const char* balance(const char* s, const char* p) {
        if (p + 1 >= patternEnd) luaL_error(L, "unbalanced pattern");
        if (s >= subjectEnd || *s != *p) return nullptr;
        const char open = *p, close = *(p + 1);
        int nesting = 1;
        while (++s < subjectEnd) {
            step();
            if (*s == close) {
                if (--nesting == 0) return s + 1;
            } else if (*s == open) {
                ++nesting;
            }
        }
        return nullptr;
    }

    const char* maxExpand(const char* s, const char* p, const char* ep) {
        long i = 0;
        while (single(s + i, p, ep))
            ++i;
        for (; i >= 0; --i)
            if (const char* found = match(s + i, ep + 1)) return found;
        return nullptr;
    }

    const char* minExpand(const char* s, const char* p, const char* ep) {
        for (;;) {
            if (const char* found = match(s, ep + 1)) return found;
            if (!single(s, p, ep)) return nullptr;
            ++s;
        }
    }

    const char* startCapture(const char* s, const char* p, long what) {
        if (level >= kMaxCaptures) luaL_error(L, "too many captures");
        captures[level] = {s, what};
        ++level;
        const char* found = match(s, p);
        if (!found) --level;
        return found;
    }

    const char* endCapture(const char* s, const char* p) {
        int open = level - 1;
        while (open >= 0 && captures[open].length != CAP_UNFINISHED)
            --open;
        if (open < 0) luaL_error(L, "invalid pattern capture");
        captures[open].length = long(s - captures[open].start);
        const char* found = match(s, p + 1);
        if (!found) captures[open].length = CAP_UNFINISHED;
        return found;
    }

    const char* backReference(const char* s, int digit) {
        const int index = digit - '1';
        if (index < 0 || index >= level || captures[index].length == CAP_UNFINISHED)
            luaL_error(L, "invalid capture index");
        // A position has no text to compare: as in LuaJIT, nothing matches it.
        if (captures[index].length == CAP_POSITION) return nullptr;
        const size_t length = size_t(captures[index].length);
        steps += static_cast<long long>(length / 16);
        if (size_t(subjectEnd - s) >= length && std::memcmp(captures[index].start, s, length) == 0)
            return s + length;
        return nullptr;
    }

    const char* match(const char* s, const char* p) {
        if (++depth > kMaxDepth) luaL_error(L, "pattern too complex");
        const char* result = nullptr;
        for (;;) {
            step();
            if (p == patternEnd) {
                result = s;
                break;
            }
            if (*p == '(') {
                result = *(p + 1) == ')' ? startCapture(s, p + 2, CAP_POSITION)
                                         : startCapture(s, p + 1, CAP_UNFINISHED);
                break;
            }
            if (*p == ')') {
                result = endCapture(s, p);
                break;
            }
            if (*p == '$' && p + 1 == patternEnd) {
                result = s == subjectEnd ? s : nullptr;
                break;
            }
            if (*p == '%' && p + 1 < patternEnd) {
                const char next = *(p + 1);
                if (next == 'b') {
                    s = balance(s, p + 2);
                    if (!s) break;
                    p += 4;
                    continue;
                }
                if (next == 'f') {
                    p += 2;
                    if (p >= patternEnd || *p != '[') luaL_error(L, "missing '[' after '%%f' in pattern");
                    const char* ep = itemEnd(p);
                    const int before = s == subject ? 0 : static_cast<unsigned char>(*(s - 1));
                    const int here = s < subjectEnd ? static_cast<unsigned char>(*s) : 0;
                    if (inSet(before, p, ep - 1) || !inSet(here, p, ep - 1)) break;
                    p = ep;
                    continue;
                }
                if (std::isdigit(static_cast<unsigned char>(next))) {
                    s = backReference(s, next);
                    if (!s) break;
                    p += 2;
                    continue;
                }
            }
            const char* ep = itemEnd(p);
            const bool matched = single(s, p, ep);
            const char quantifier = ep < patternEnd ? *ep : '\0';
            if (quantifier == '?') {
                if (matched && (result = match(s + 1, ep + 1))) break;
                p = ep + 1;
                continue;
            }
            if (quantifier == '*') {
                result = maxExpand(s, p, ep);
                break;
            }
            if (quantifier == '+') {
                result = matched ? maxExpand(s + 1, p, ep) : nullptr;
                break;
            }
            if (quantifier == '-') {
                result = minExpand(s, p, ep);
                break;
            }
            if (!matched) break;
            ++s;
            p = ep;
        }
        --depth;
        return result;
    }

    const char* attempt(const char* s, const char* p) {
        level = 0;
        depth = 0;
        return match(s, p);
    }

    // ---- captures ----

    void pushCapture(int i, const char* s, const char* e) {
        if (i >= level) {
            if (i != 0) luaL_error(L, "invalid capture index");
            lua_pushlstring(L, s, size_t(e - s));
            return;
        }
        const long length = captures[i].length;
        if (length == CAP_UNFINISHED) luaL_error(L, "unfinished capture");
        if (length == CAP_POSITION)
            lua_pushinteger(L, lua_Integer(captures[i].start - subject + 1));
        else
            lua_pushlstring(L, captures[i].start, size_t(length));
    }

    // The captures, or the whole match when the pattern has none (s null: none at all).
    int pushCaptures(const char* s, const char* e) {
        const int count = level == 0 && s ? 1 : level;
        if (!lua_checkstack(L, count)) luaL_error(L, "too many captures");
        for (int i = 0; i < count; ++i)
            pushCapture(i, s, e);
        return count;
    }
};

// ---- the four functions ----

const char* textArg(lua_State* L, int index, size_t* length) {
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) luaL_typerror(L, index, "string");
    return lua_tolstring(L, index, length);
}

// An optional number argument: a number or a numeric text, else the error LuaJIT gives.
std::optional<double> numberArg(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type == LUA_TNONE || type == LUA_TNIL) return std::nullopt;
    if (!lua_isnumber(L, index)) luaL_typerror(L, index, "number");
    return lua_tonumber(L, index);
}

// The search start as LuaJIT's find and match read it: the whole part, NaN and values past
// 32 bits as the lowest 32-bit number; then negative from the end, clamped to the subject.
size_t startArg(lua_State* L, int index, size_t length) {
    const double number = numberArg(L, index).value_or(1);
    long long start = number > -2147483649.0 && number < 2147483648.0 ? static_cast<long long>(number)
                                                                      : std::numeric_limits<int32_t>::min();
    if (start < 0)
        start += static_cast<long long>(length);
    else
        --start;
    if (start < 0) start = 0;
    return start > static_cast<long long>(length) ? length : size_t(start);
}

// The most replacements as LuaJIT's gsub reads them: the whole part wrapped to 32 bits, and 0
// for NaN and values past 64 bits.
long long countArg(lua_State* L, int index, long long fallback) {
    const std::optional<double> number = numberArg(L, index);
    if (!number) return fallback;
    if (!(*number > -9223372036854775808.0 && *number < 9223372036854775808.0)) return 0;
    return static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint64_t>(static_cast<long long>(*number))));
}

// A pattern ends at its first zero byte, as Lua reads one (a zero in a subject is %z).
size_t patternSize(const char* p, size_t length) {
    const void* zero = std::memchr(p, '\0', length);
    return zero ? size_t(static_cast<const char*>(zero) - p) : length;
}

// Looks at the whole text, past a zero too, as LuaJIT does.
bool hasSpecials(const char* p, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (p[i] != '\0' && std::strchr(kSpecials, p[i])) return true;
    return false;
}

int findOrMatch(lua_State* L, bool find) {
    size_t length = 0, patternLength = 0;
    const char* s = textArg(L, 1, &length);
    const char* p = textArg(L, 2, &patternLength);
    const size_t start = startArg(L, 3, length);
    Matcher m(L, s, length, p, patternLength);
    if (find && (lua_toboolean(L, 4) || !hasSpecials(p, patternLength))) {
        // A plain search: each place it is tried costs the length of the text compared.
        for (size_t at = start; at + patternLength <= length; ++at) {
            m.steps += 1 + static_cast<long long>(patternLength / 16);
            if (m.steps >= kChargeEvery) m.settle();
            if (std::memcmp(s + at, p, patternLength) == 0) {
                m.settle();
                lua_pushinteger(L, lua_Integer(at + 1));
                lua_pushinteger(L, lua_Integer(at + patternLength));
                return 2;
            }
        }
        m.settle();
        lua_pushnil(L);
        return 1;
    }
    patternLength = patternSize(p, patternLength);
    m.patternEnd = p + patternLength;
    const bool anchor = patternLength > 0 && *p == '^';
    const char* pattern = anchor ? p + 1 : p;
    const char* from = s + start;
    do {
        if (const char* e = m.attempt(from, pattern)) {
            m.settle();
            if (!find) return m.pushCaptures(from, e);
            lua_pushinteger(L, lua_Integer(from - s + 1));
            lua_pushinteger(L, lua_Integer(e - s));
            return m.pushCaptures(nullptr, nullptr) + 2;
        }
    } while (from++ < m.subjectEnd && !anchor);
    m.settle();
    lua_pushnil(L);
    return 1;
}

int find(lua_State* L) {
    return findOrMatch(L, true);
}

int match(lua_State* L) {
    return findOrMatch(L, false);
}

// Upvalues: the subject, the pattern and the position of the next try.
int gmatchNext(lua_State* L) {
    size_t length = 0, patternLength = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &length);
    const char* p = lua_tolstring(L, lua_upvalueindex(2), &patternLength);
    const size_t position = size_t(lua_tonumber(L, lua_upvalueindex(3)));
    if (position > length) return 0;
    Matcher m(L, s, length, p, patternSize(p, patternLength));
    for (const char* from = s + position; from <= m.subjectEnd; ++from) {
        if (const char* e = m.attempt(from, p)) {
            m.settle();
            // An empty match moves on by one, so the loop ends.
            lua_pushinteger(L, lua_Integer(e - s) + (e == from ? 1 : 0));
            lua_replace(L, lua_upvalueindex(3));
            return m.pushCaptures(from, e);
        }
    }
    m.settle();
    lua_pushinteger(L, lua_Integer(length) + 1);
    lua_replace(L, lua_upvalueindex(3));
    return 0;
}

int gmatch(lua_State* L) {
    size_t length = 0;
    textArg(L, 1, &length);
    textArg(L, 2, &length);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, gmatchNext, 3);
    return 1;
}

// The text gsub builds. It is held in C, so it is counted in the state's memory as if Lua
// held it (HostBytes): a gsub called from a replacement function sees the buffers of the calls
// it runs in. Each byte copied is charged to the budget, and each byte written to the buffer's
// pages as the state's own allocations are (LuaSandbox::ALLOCATED_BYTE_COST): the bytes
// appended, and the bytes a regrowth copies into its new block. Room held but not yet written
// costs nothing (a large block's pages are only made when touched).
class Result {
public:
    explicit Result(Matcher& matcher) : m(matcher), held(matcher.L) {}

    // Holds room for about this many bytes up front, so a result as long as its subject is
    // built without regrowth; never more than the half of the room a buffer may have.
    void expect(size_t length) {
        const size_t capacity = std::min(length, room() / 2);
        if (capacity > bytes.capacity() && held.hold(capacity)) bytes.reserve(capacity);
    }
    void append(const char* text, size_t length) {
        if (length > bytes.capacity() - bytes.size()) grow(length);
        bytes.insert(bytes.end(), text, text + length);
        m.steps += static_cast<long long>(length / 16) +
                   static_cast<long long>(length) * LuaSandbox::ALLOCATED_BYTE_COST;
        if (m.steps >= kChargeEvery) m.settle();
    }
    void append(char c) { append(&c, 1); }
    // Pushes the text on the stack.
    void push() { lua_pushlstring(m.L, bytes.data(), bytes.size()); }

private:
    Matcher& m;
    LuaSandbox::HostBytes held;
    std::vector<char> bytes;

    // The state's room left, the buffer's own bytes counted as free.
    size_t room() const {
        const size_t used = LuaSandbox::memoryUsed(m.L) - std::min(LuaSandbox::memoryUsed(m.L), held.held());
        return LuaSandbox::MAX_MEMORY - std::min(used, LuaSandbox::MAX_MEMORY);
    }
    // The buffer never holds more than half the room it has, so the string it becomes fits
    // beside it. It grows fourfold, so its regrowths copy at most a third of what it holds.
    void grow(size_t more) {
        const size_t room = this->room();
        if (more > room / 2 || bytes.size() + more > room / 2) luaL_error(m.L, "not enough memory");
        const size_t capacity = std::max(bytes.size() + more, std::min(4 * bytes.capacity(), room / 2));
        if (!held.hold(capacity)) luaL_error(m.L, "not enough memory");
        m.steps += static_cast<long long>(bytes.size()) * LuaSandbox::ALLOCATED_BYTE_COST;
        bytes.reserve(capacity);
    }
};

// Appends one match's replacement to out; the replacement is argument 3.
void replaceMatch(Matcher& m, Result& out, const char* s, const char* e) {
    lua_State* L = m.L;
    const int type = lua_type(L, 3);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t length = 0;
        const char* replacement = lua_tolstring(L, 3, &length);
        m.steps += static_cast<long long>(length / 16);
        for (size_t i = 0; i < length; ++i) {
            if (replacement[i] != '%') {
                const char* escape = static_cast<const char*>(std::memchr(replacement + i, '%', length - i));
                const size_t run = escape ? size_t(escape - replacement) - i : length - i;
                out.append(replacement + i, run);
                i += run - 1;
                continue;
            }
            // A '%' at the end escapes the zero that ends every Lua string, as Lua's gsub reads it.
            const char escaped = ++i < length ? replacement[i] : '\0';
            if (!std::isdigit(static_cast<unsigned char>(escaped))) {
                out.append(escaped);
            } else if (escaped == '0') {
                out.append(s, size_t(e - s));
            } else {
                m.pushCapture(escaped - '1', s, e);
                size_t pieceLength = 0;
                const char* piece = lua_tolstring(L, -1, &pieceLength);
                out.append(piece, pieceLength);
                lua_pop(L, 1);
            }
        }
        return;
    }
    if (type == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        const int count = m.pushCaptures(s, e);
        lua_call(L, count, 1);
    } else {
        m.pushCapture(0, s, e);
        lua_gettable(L, 3);
    }
    const int result = lua_type(L, -1);
    if (result == LUA_TNIL || (result == LUA_TBOOLEAN && !lua_toboolean(L, -1))) {
        out.append(s, size_t(e - s)); // keeps the original text
    } else if (result == LUA_TSTRING || result == LUA_TNUMBER) {
        size_t length = 0;
        const char* piece = lua_tolstring(L, -1, &length);
        out.append(piece, length);
    } else {
        luaL_error(L, "invalid replacement value (a %s)", lua_typename(L, result));
    }
    lua_pop(L, 1);
}

// An error raised in a replacement function unwinds gsub's frame as a C++ frame: charged as it
// goes.
struct UnwoundFrame {
    lua_State* L;
    bool returned = false;
    ~UnwoundFrame() {
        if (!returned) LuaSandbox::charge(L, LuaSandbox::UNWOUND_C_FRAME_COST);
    }
};

int gsub(lua_State* L) {
    const LuaSandbox::HostNesting nesting(L);
    UnwoundFrame frame{L};
    size_t length = 0, patternLength = 0;
    const char* s = textArg(L, 1, &length);
    const char* p = textArg(L, 2, &patternLength);
    patternLength = patternSize(p, patternLength);
    // The count is read before the replacement is looked at, as LuaJIT does.
    const long long most = countArg(L, 4, static_cast<long long>(length) + 1);
    const int type = lua_type(L, 3);
    if (type != LUA_TNUMBER && type != LUA_TSTRING && type != LUA_TFUNCTION && type != LUA_TTABLE)
        luaL_argerror(L, 3, "string/function/table expected");
    const bool anchor = patternLength > 0 && *p == '^';
    const char* pattern = anchor ? p + 1 : p;
    Matcher m(L, s, length, p, patternLength);
    Result out(m);
    // No script runs while a string is put in, so room held for it starves nothing else.
    if (type == LUA_TSTRING || type == LUA_TNUMBER) out.expect(length);
    const char* from = s;
    long long count = 0;
    while (count < most) {
        const char* e = m.attempt(from, pattern);
        if (e) {
            ++count;
            replaceMatch(m, out, from, e);
        }
        if (e && e > from)
            from = e;
        else if (from < m.subjectEnd)
            out.append(*from++);
        else
            break;
        if (anchor) break;
    }
    out.append(from, size_t(m.subjectEnd - from));
    m.settle();
    out.push();
    lua_pushinteger(L, lua_Integer(count));
    frame.returned = true;
    return 2;
}

} // namespace

// ---- installing ----

void LuaPatterns::install(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_STRLIBNAME);
    static const luaL_Reg functions[] = {
        {"find", find}, {"match", match}, {"gmatch", gmatch}, {"gsub", gsub}};
    for (const luaL_Reg& function : functions) {
        lua_pushcfunction(L, function.func);
        lua_setfield(L, -2, function.name);
    }
    lua_pop(L, 1);
}
