#include "source/LuaSort.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "source/LuaApi.h"
#include "source/LuaSandbox.h"

namespace {

// Comparisons charged at once: a sort overruns a spent budget by fewer than this.
constexpr int kChargeBatch = 128;

// How deep the quicksort may split n entries: an honest order's splits stay within twice the
// depth of even ones.
int depthFor(int n) {
    int depth = 8;
    for (int m = n; m > 1; m >>= 1)
        depth += 2;
    return depth;
}

} // namespace

LuaSort::LuaSort(lua_State* L)
    : L(L), comparator(lua_type(L, 2) != LUA_TNIL),
      cost(comparator ? COMPARE_COST + COMPARATOR_CALL_COST : COMPARE_COST) {}

// A comparator's error unwinds through here: what it compared is charged all the same, and the
// unwinding of this frame.
LuaSort::~LuaSort() {
    if (!finished) LuaSandbox::charge(L, LuaSandbox::UNWOUND_C_FRAME_COST);
    if (uncharged > 0 || calls > 0) LuaSandbox::charge(L, uncharged * cost + calls * METAMETHOD_CALL_COST);
}

void LuaSort::charge() {
    const long long due = uncharged * cost + calls * METAMETHOD_CALL_COST;
    uncharged = 0;
    calls = 0;
    if (!LuaSandbox::charge(L, due)) luaL_error(L, "script ran too long");
}

bool LuaSort::before(int a, int b) {
    if (++uncharged == kChargeBatch) charge();
    if (!comparator) {
        // Entries that are neither both numbers nor both strings compare through __lt: a call.
        const int type = lua_type(L, a);
        if (type != lua_type(L, b) || (type != LUA_TNUMBER && type != LUA_TSTRING)) ++calls;
        return lua_lessthan(L, a, b) != 0;
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, a - 1);
    lua_pushvalue(L, b - 2);
    lua_call(L, 2, 1);
    const bool result = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return result;
}

bool LuaSort::entryBefore(int i, int j) {
    lua_rawgeti(L, 1, i);
    lua_rawgeti(L, 1, j);
    const bool result = before(-2, -1);
    lua_pop(L, 2);
    return result;
}

void LuaSort::store(int i, int j) {
    lua_rawseti(L, 1, i);
    lua_rawseti(L, 1, j);
}

// LuaJIT's partition, with its bounds: the values in play stay on the stack (the pivot P, then
// a[i] and a[j]) and each comparison is of two of them.
void LuaSort::quicksort(int lo, int up, int depthLeft) {
    while (lo < up) {
        // Orders a[lo], a[mid] and a[up]; a range of two or three is then sorted.
        lua_rawgeti(L, 1, lo);
        lua_rawgeti(L, 1, up);
        if (before(-1, -2))
            store(lo, up);
        else
            lua_pop(L, 2);
        if (up - lo == 1) break;
        int i = lo + (up - lo) / 2;
        lua_rawgeti(L, 1, i);
        lua_rawgeti(L, 1, lo);
        if (before(-2, -1)) {
            store(i, lo);
        } else {
            lua_pop(L, 1);
            lua_rawgeti(L, 1, up);
            if (before(-1, -2))
                store(i, up);
            else
                lua_pop(L, 2);
        }
        if (up - lo == 2) break;
        if (depthLeft-- == 0) {
            heapSort(lo, up);
            return;
        }
        // The median is the pivot, kept at a[up - 1]: a[lo] <= P == a[up - 1] <= a[up].
        lua_rawgeti(L, 1, i);
        lua_pushvalue(L, -1);
        lua_rawgeti(L, 1, up - 1);
        store(i, up - 1);
        i = lo;
        int j = up - 1;
        for (;;) {
            // a[lo..i] <= P <= a[j..up]; an order under which the scan passes the pivot or
            // a[lo] is no order.
            while (lua_rawgeti(L, 1, ++i), before(-1, -2)) {
                if (i >= up) luaL_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            while (lua_rawgeti(L, 1, --j), before(-3, -1)) {
                if (j <= lo) luaL_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            if (j < i) {
                lua_pop(L, 3);
                break;
            }
            store(i, j);
        }
        lua_rawgeti(L, 1, up - 1);
        lua_rawgeti(L, 1, i);
        store(up - 1, i);
        // The smaller side by recursion, so the C stack stays within log2 n; the larger by the loop.
        int from = i + 1, to = up;
        if (i - lo < up - i) {
            from = lo;
            to = i - 1;
            lo = i + 1;
        } else {
            up = i - 1;
        }
        quicksort(from, to, depthLeft);
    }
}

void LuaSort::heapSort(int lo, int up) {
    const int n = up - lo + 1;
    for (int root = n / 2; root >= 1; --root)
        siftDown(lo, root, n);
    for (int end = n; end > 1; --end) {
        lua_rawgeti(L, 1, lo);
        lua_rawgeti(L, 1, lo + end - 1);
        store(lo, lo + end - 1);
        siftDown(lo, 1, end - 1);
    }
}

// Heap position k is a[lo + k - 1].
void LuaSort::siftDown(int lo, int root, int end) {
    while (root <= end / 2) {
        int child = 2 * root;
        if (child < end && entryBefore(lo + child - 1, lo + child)) ++child;
        if (!entryBefore(lo + root - 1, lo + child - 1)) return;
        lua_rawgeti(L, 1, lo + root - 1);
        lua_rawgeti(L, 1, lo + child - 1);
        store(lo + root - 1, lo + child - 1);
        root = child;
    }
}

// table.sort(t [, comp]), reading and writing the entries raw as LuaJIT's does.
int LuaSort::sort(lua_State* L) {
    const LuaSandbox::HostNesting nesting(L);
    // Named here: called through pcall, LuaJIT would name it '?'.
    const auto typeError = [L](int arg, const char* expected) {
        return luaL_error(L, "bad argument #%d to 'sort' (%s expected, got %s)", arg, expected,
                          lua_typename(L, lua_type(L, arg)));
    };
    if (lua_type(L, 1) != LUA_TTABLE) return typeError(1, "table");
    if (lua_type(L, 2) > LUA_TNIL && lua_type(L, 2) != LUA_TFUNCTION) return typeError(2, "function");
    const int n = static_cast<int>(std::min<size_t>(lua_objlen(L, 1), INT_MAX));
    lua_settop(L, 2);
    if (!lua_checkstack(L, 8)) return luaL_error(L, "stack overflow");
    LuaSort sorter(L);
    sorter.quicksort(1, n, depthFor(n));
    sorter.charge();
    sorter.finished = true;
    return 0;
}

void LuaSort::install(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_TABLIBNAME);
    lua_pushcfunction(L, sort);
    lua_setfield(L, -2, "sort");
    lua_pop(L, 1);
}
