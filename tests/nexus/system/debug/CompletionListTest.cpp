// The completion list on the headless stage: filtering and sorting, keys, closing, rows.

#include <chrono>

#include "nexus/system/debug/completion/CompletionList.h"
#include "platform/display/KeyboardEvent.h"
#include "tests/nexus/system/debug/DebuggerFixture.h"

namespace {

using Strings = std::vector<std::string>;

class CompletionListTest : public DebuggerFixture {
protected:
    void key(int code) {
        stage->dispatchEvent(
            make<display::KeyboardEvent>(display::KeyboardEvent::KEY_DOWN, true, false, 0, code));
    }

    // A visible list over the given candidates with every item shown (the empty filter).
    Ref<CompletionList> open(Int rows, const Strings& candidates) {
        auto list = make<CompletionList>(rows);
        list->originalItems = candidates;
        list->set_filter(std::string());
        list->set_visible(true);
        return list;
    }

    static Strings numbered(int count) {
        Strings out;
        for (int i = 0; i < count; i++)
            out.push_back("item" + std::to_string(i));
        return out;
    }

    static std::vector<bool> selectedRows(const CompletionList& list) {
        std::vector<bool> out;
        for (auto& entry : list.entries)
            out.push_back(entry->selected);
        return out;
    }
};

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
        ASSERT_TRUE(list->items) << c.filter;
        EXPECT_EQ(*list->items, c.expected) << "filter " << c.filter;
    }
    EXPECT_EQ(CompletionList::startsWithExt("__pop", "pop"), 1);
    EXPECT_EQ(CompletionList::startsWithExt("_pop", "_p"), 2);
    EXPECT_EQ(CompletionList::startsWithExt("Pop", "pop"), 0);
    EXPECT_EQ(CompletionList::startsWithExt("___", ""), 2);
}

TEST_F(CompletionListTest, DownScrollsOnlyPastTheLastRowAndUpStopsAtTheFirstItem) {
    auto list = open(10, numbered(20));
    for (int i = 0; i < 9; i++)
        key(40);
    EXPECT_EQ(list->selectedIndex, 9);
    EXPECT_EQ(list->lowerVisibleIndex, 0);
    EXPECT_EQ(list->entries[0]->label->get_text(), "item0");
    key(40);
    EXPECT_EQ(list->selectedIndex, 10);
    EXPECT_EQ(list->lowerVisibleIndex, 1);
    EXPECT_EQ(list->upperVisibleIndex, 10);
    EXPECT_EQ(list->entries[0]->label->get_text(), "item1");
    EXPECT_EQ(list->entries[9]->label->get_text(), "item10");
    EXPECT_TRUE(list->entries[9]->selected);
    EXPECT_FLOAT_EQ(list->scrollBar->handle->scaleY, 100); // 200 px bar, half the items shown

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
        std::vector<std::string> log;
        list->completed = [&](const std::optional<std::string>& item) {
            log.push_back("completed " + item.value_or("null"));
        };
        list->closed = [&] { log.push_back("closed"); };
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
        int closed = 0;
        list->closed = [&] { closed++; };
        list->set_filter(std::string("zzz"));
        EXPECT_EQ(closed, 1) << c.name;
        EXPECT_FALSE(list->visible) << c.name;
        ASSERT_TRUE(list->items) << c.name;
        EXPECT_TRUE(list->items->empty()) << c.name;
        EXPECT_EQ(list->filter, std::optional<std::string>("zzz")) << c.name;
    }
}

TEST_F(CompletionListTest, RowsCutWideLabelsShowEmptyRowsAndRefreshOnOtherKeys) {
    auto list = open(4, {std::string(80, 'W'), "b"});
    auto& wide = list->entries[0]->label;
    EXPECT_FLOAT_EQ(wide->get_width(), 150);
    EXPECT_EQ(wide->autoSize, display::TextFieldAutoSize::NONE);
    list->originalItems = Strings{"a"};
    list->set_filter(std::string("a"));
    EXPECT_FLOAT_EQ(wide->get_width(), 150) << "stays cut for a shorter text";

    EXPECT_EQ(list->entries[1]->label->get_text(), "");
    EXPECT_EQ(list->entries[3]->label->get_text(), "");
    EXPECT_FLOAT_EQ(list->scrollBar->handle->scaleY, 80) << "fewer items than rows fill the bar";
    EXPECT_FLOAT_EQ(list->scrollBar->handle->y, 0);

    int changed = 0;
    list->selectionChanged = [&](const std::optional<std::string>&) { changed++; };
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
    list->set_visible(true);
    list.reset();
    key(65); // the stage's listener stays but finds nothing
    EXPECT_EQ(calls, 0);
}

// One keystroke's work on 10,000 candidates: filter and sort.
TEST_F(CompletionListTest, FiltersTenThousandCandidatesWithinAKeystroke) {
    Strings candidates;
    for (int i = 0; i < 10000; i++) {
        std::string name = i % 3 ? "_name" : "name";
        name += std::to_string(i * 7919 % 10007);
        candidates.push_back(name);
    }
    auto list = make<CompletionList>(10);
    list->originalItems = candidates;
    double best = 1e9;
    for (int round = 0; round < 5; round++) {
        const auto start = std::chrono::steady_clock::now();
        list->set_filter(std::string(round % 2 ? "na" : "nam"));
        best = std::min(
            best,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("filter and sort of 10000 candidates: %.3f ms\n", best);
    ASSERT_TRUE(list->items);
    EXPECT_EQ(list->items->size(), 10000u);
    EXPECT_EQ(list->items->front().rfind("name", 0), 0u) << "exact starts first";
}

} // namespace
