#pragma once
// table.sort for song scripts. LuaJIT sorts in C, where the instruction hook never runs, and an
// order built against its quicksort takes n^2/4 comparisons there. This sort is LuaJIT's own
// quicksort step for step: the same comparisons in the same order, so the same result for
// entries that compare equal, and "invalid order function for sorting" where its partition would
// run past its range (an order such as `a <= b` over equal entries, or `return true`). A range
// the quicksort splits deeper than an honest order ever takes it (twice the depth of even
// splits, and a margin) is heap sorted instead, so the comparisons stay O(n log n) whatever the
// order. Each comparison is charged to the script's budget (a comparator's own instructions are
// counted by the hook, and one through a metamethod pays its call from C), in
// batches as they are made, so a sort stops where a loop of the same work would.

struct lua_State;

class LuaSort {
public:
    // What one comparison costs, in instructions, besides a comparator's own: the entries read
    // and written around it and the comparison itself (a call, for a comparator).
    static constexpr long long COMPARE_COST = 8;
    static constexpr long long COMPARATOR_CALL_COST = 16;
    // A comparison through __lt is dearer than an order function's call: the metamethod is
    // looked up and called from C for each one.
    static constexpr long long METAMETHOD_CALL_COST = 64;

    // Replaces table.sort in the state. Call protected.
    static void install(lua_State* L);

private:
    // One sort: the table is argument 1, the comparator (or nil) argument 2.
    explicit LuaSort(lua_State* L);
    ~LuaSort();
    LuaSort(const LuaSort&) = delete;
    LuaSort& operator=(const LuaSort&) = delete;

    static int sort(lua_State* L);
    void quicksort(int lo, int up, int depthLeft);
    void heapSort(int lo, int up);
    void siftDown(int lo, int root, int end);
    // Whether the value at stack index a goes before the one at b (both relative to the top).
    bool before(int a, int b);
    // Whether entry i goes before entry j.
    bool entryBefore(int i, int j);
    // Pops the top into a[i] and the one below it into a[j].
    void store(int i, int j);
    void charge();

    lua_State* L;
    bool comparator;
    long long cost;
    int uncharged = 0; // comparisons made since the last charge
    int calls = 0;     // of them, those through a metamethod
    bool finished = false;
};
