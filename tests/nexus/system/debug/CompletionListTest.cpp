// The completion list on the headless stage: filtering and sorting, keys, closing, rows.

#include <set>

#include "nexus/system/debug/completion/CompletionList.h"
#include "platform/display/KeyboardEvent.h"
#include "tests/nexus/system/debug/DebuggerFixture.h"

namespace {

using Strings = std::vector<std::string>;

class CompletionListTest : public DebuggerFixture {
protected:
    // Sends the key to the stage, not to one list, so each visible list that is still alive hears
    // it. The third KeyboardEvent argument after the type is the character code, left at 0; the
    // key code comes last.
    void key(int code) {
        stage->dispatchEvent(
            make<display::KeyboardEvent>(display::KeyboardEvent::KEY_DOWN, true, false, 0, code));
    }

    // A visible list over the given candidates with every item shown (the empty filter).
    Ref<CompletionList> open(Int rows, const Strings& candidates) {
        // Order matters here: set_filter fills the shown items from originalItems, so the
        // candidates must be in place first. The list is shown last because a hidden one does not
        // answer keys.
        auto list = make<CompletionList>(rows);
        list->originalItems = candidates;
        // An empty string is not the same as the null filter: it matches every candidate, while
        // null is what closing assigns.
        list->set_filter(std::string());
        list->set_visible(true);
        return list;
    }

    // Counts from 0, so the number in a text is also its index: "item10" stands at index 10.
    static Strings numbered(int count) {
        Strings out;
        for (int i = 0; i < count; i++)
            out.push_back("item" + std::to_string(i));
        return out;
    }

    // Copies the selection flags row by row into plain values, so that a state taken before a key
    // can be compared with the one after it.
    static std::vector<bool> selectedRows(const CompletionList& list) {
        std::vector<bool> out;
        for (auto& entry : list.entries)
            out.push_back(entry->selected);
        return out;
    }
};

// Matching ignores case but ranking does not. For "po", "pop" starts with it (rank 2), "_position"
// does after its underscore (rank 1), and "Export" and "Pointer" only contain it (rank 0), the
// shorter first. For "PO" all four have rank 0, so length alone decides: 3, 6, 7 and 9 letters.
TEST_F(CompletionListTest, FiltersCaseInsensitivelyAndSortsByHowTheItemStarts) {
    const Strings candidates{"Pointer", "_position", "Export", "pop", "color"};
    struct Case {
        std::string filter;
        Strings expected;
    } cases[] = {
        {"po", {"pop", "_position", "Export", "Pointer"}},
        {"", candidates}, // the empty filter keeps the given order
        {"PO", {"pop", "Export", "Pointer", "_position"}},
        {"_", {"_position"}},
    };
    for (const auto& c : cases) {
        auto list = make<CompletionList>(5);
        list->originalItems = candidates;
        list->set_filter(c.filter);
        // The items can be null, so this must stop the test before the next line dereferences
        // them.
        ASSERT_TRUE(list->items) << c.filter;
        EXPECT_EQ(*list->items, c.expected) << "filter " << c.filter;
    }
    // The rank is 2 when the item starts with the filter exactly, 1 when it does so once leading
    // underscores are skipped, and 0 otherwise. An exact start is tried with the underscores still
    // on, so "_pop" against "_p" gives 2, and the empty filter starts everything.
    EXPECT_EQ(CompletionList::startsWithExt("__pop", "pop"), 1);
    EXPECT_EQ(CompletionList::startsWithExt("_pop", "_p"), 2);
    EXPECT_EQ(CompletionList::startsWithExt("Pop", "pop"), 0);
    EXPECT_EQ(CompletionList::startsWithExt("___", ""), 2);
}

TEST_F(CompletionListTest, DownScrollsOnlyPastTheLastRowAndUpStopsAtTheFirstItem) {
    auto list = open(10, numbered(20));
    // Ten rows show indexes 0 to 9 and the selection begins at 0, so nine Down keys (40) reach the
    // last row without scrolling.
    for (int i = 0; i < 9; i++)
        key(40);
    EXPECT_EQ(list->selectedIndex, 9);
    EXPECT_EQ(list->lowerVisibleIndex, 0);
    EXPECT_EQ(list->entries[0]->label->get_text(), "item0");
    // The tenth Down moves the selection to index 10, and the visible range shifts by one to
    // 1..10. Both ends are inclusive, so the upper one is 1 + 10 - 1 = 10 and the selected item
    // stays in the bottom row.
    key(40);
    EXPECT_EQ(list->selectedIndex, 10);
    EXPECT_EQ(list->lowerVisibleIndex, 1);
    EXPECT_EQ(list->upperVisibleIndex, 10);
    EXPECT_EQ(list->entries[0]->label->get_text(), "item1");
    EXPECT_EQ(list->entries[9]->label->get_text(), "item10");
    EXPECT_TRUE(list->entries[9]->selected);
    EXPECT_FLOAT_EQ(list->scrollBar->handle->scaleY, 100); // 200 px bar, half the items shown

    // A second list still at its first item. The first one is alive and hears the Up key (38) too,
    // but only the new one is checked.
    auto top = open(10, numbered(20));
    const auto before = selectedRows(*top);
    key(38);
    EXPECT_EQ(top->selectedIndex, 0);
    EXPECT_EQ(top->lowerVisibleIndex, 0);
    EXPECT_EQ(selectedRows(*top), before);
    EXPECT_EQ(top->entries[0]->label->get_text(), "item0");
}

TEST_F(CompletionListTest, EnterAndEscapeCloseTheListEnterCompletingFirst) {
    for (int code : {13, 27}) {
        auto list = open(3, {"alpha", "beta"});
        // Both callbacks write to one log, so the comparison checks their order as well as how
        // often each ran.
        std::vector<std::string> log;
        list->completed = [&](const std::optional<std::string>& item) {
            log.push_back("completed " + item.value_or("null"));
        };
        list->closed = [&] { log.push_back("closed"); };
        // Moves off the first item, so that Enter must hand over the selected "beta" and not
        // simply the first candidate.
        key(40);
        key(code);
        const Strings expected = code == 13 ? Strings{"completed beta", "closed"} : Strings{"closed"};
        EXPECT_EQ(log, expected) << code;
        EXPECT_FALSE(list->visible);
        key(13); // hidden: no longer answers
        EXPECT_EQ(log, expected);
    }
}

// Closing assigns the null filter; with no candidates that closed again without end.
TEST_F(CompletionListTest, AFilterMatchingNothingClosesOnceEvenWithoutCandidates) {
    struct Case {
        const char* name;
        Strings candidates;
    } cases[] = {{"some candidates", {"alpha", "beta"}}, {"no candidates", {}}};
    for (const auto& c : cases) {
        auto list = open(3, c.candidates);
        list->set_filter(std::string("a"));
        // The counter is attached only after the earlier filters have run, so a close they caused
        // is not counted.
        int closed = 0;
        list->closed = [&] { closed++; };
        list->set_filter(std::string("zzz"));
        EXPECT_EQ(closed, 1) << c.name;
        EXPECT_FALSE(list->visible) << c.name;
        // After closing, the items are an empty list and not null, and the filter reads "zzz", not
        // the null that closing assigned on the way.
        ASSERT_TRUE(list->items) << c.name;
        EXPECT_TRUE(list->items->empty()) << c.name;
        EXPECT_EQ(list->filter, std::optional<std::string>("zzz")) << c.name;
    }
}

TEST_F(CompletionListTest, RowsCutWideLabelsShowEmptyRowsAndRefreshOnOtherKeys) {
    auto list = open(4, {std::string(80, 'W'), "b"});
    // A reference to the row's own label, so the later width check looks at the same field after
    // the filter has given it a new text.
    auto& wide = list->entries[0]->label;
    EXPECT_FLOAT_EQ(wide->get_width(), 150);
    EXPECT_EQ(wide->autoSize, display::TextFieldAutoSize::NONE);
    list->originalItems = Strings{"a"};
    list->set_filter(std::string("a"));
    EXPECT_FLOAT_EQ(wide->get_width(), 150) << "stays cut for a shorter text";

    EXPECT_EQ(list->entries[1]->label->get_text(), "");
    EXPECT_EQ(list->entries[3]->label->get_text(), "");
    // The earlier list has a 200 px bar for 10 rows, which is 20 px a row; four rows therefore
    // give 80 px, and the handle takes all of it.
    EXPECT_FLOAT_EQ(list->scrollBar->handle->scaleY, 80) << "fewer items than rows fill the bar";
    EXPECT_FLOAT_EQ(list->scrollBar->handle->y, 0);

    int changed = 0;
    list->selectionChanged = [&](const std::optional<std::string>&) { changed++; };
    // Replaces the items without going through set_filter, so the rows still show the old texts
    // until a key makes the list refresh. Key 65 neither moves the selection nor closes, yet it
    // redraws the rows and reports the selection once.
    list->items = Strings{"x", "y"};
    key(65);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(list->entries[1]->label->get_text(), "y");
    EXPECT_FLOAT_EQ(list->scrollBar->handle->scaleY, 80);
}

TEST_F(CompletionListTest, ADroppedListIsNotReachedAndZeroRowsMakeOne) {
    auto list = make<CompletionList>(0);
    EXPECT_EQ(list->entries.size(), 1u);
    int calls = 0;
    list->selectionChanged = [&](const std::optional<std::string>&) { calls++; };
    // Shown first, because a hidden list ignores keys and a count of zero would then prove nothing
    // about the dropped one.
    list->set_visible(true);
    list.reset();
    key(65); // the stage's listener stays but finds nothing
    EXPECT_EQ(calls, 0);
}

// One keystroke's filter and sort over 10,000 candidates (bench_debugger_interaction times
// it): every match kept once, by how they start (the filter itself, then after underscores),
// each of those runs shortest first.
TEST_F(CompletionListTest, FiltersAndSortsTenThousandCandidates) {
    Strings candidates;
    for (int i = 0; i < 10000; i++) {
        std::string name = i % 3 ? "_name" : "name";
        // 7919 and 10007 share no factor, so the numbers differ for all i below 10007 and no
        // candidate occurs twice; the check for duplicates relies on this. For example, i = 2
        // gives 15838 % 10007 = 5831, so "_name5831", and i = 3 gives "name3743". The largest
        // product, 9999 * 7919, still fits in an int.
        name += std::to_string(i * 7919 % 10007);
        candidates.push_back(name);
    }
    auto list = make<CompletionList>(10);
    list->originalItems = candidates;
    // "nam" matches every candidate, "99" occurs only among the digits and so always ranks 0, and
    // "name99" matches names of both kinds, at ranks 2 and 1.
    for (const char* filter : {"nam", "99", "name99"}) {
        SCOPED_TRACE(filter);
        list->set_filter(std::string(filter));
        ASSERT_TRUE(list->items);
        const Strings& items = *list->items;
        size_t matching = 0;
        // A plain case-sensitive search is enough for the reference count, since candidates and
        // filters contain no capitals.
        for (const std::string& c : candidates)
            if (c.find(filter) != std::string::npos) ++matching;
        EXPECT_EQ(items.size(), matching);
        EXPECT_EQ(std::set<std::string>(items.begin(), items.end()).size(), items.size()) << "each once";
        for (size_t i = 1; i < items.size(); i++) {
            const Int before = CompletionList::startsWithExt(items[i - 1], filter);
            const Int now = CompletionList::startsWithExt(items[i], filter);
            EXPECT_GE(before, now) << items[i - 1] << " before " << items[i];
            // Lengths are compared only within one rank: a long "name..." may stand before a
            // shorter "_name...".
            if (before == now) {
                EXPECT_LE(items[i - 1].size(), items[i].size()) << items[i - 1] << " before " << items[i];
            }
        }
    }
}

} // namespace
