/*
 * Shows a fixed number of rows as a view onto a filtered, sorted copy of originalItems. set_filter
 * builds the matches, setItems swaps them in and resets the selection and the visible range, and
 * updateEntries repaints from those indices. Up and Down shift the indices and then repaint in the
 * same way. Callbacks are copied before they are called, and the list holds a reference to itself
 * meanwhile, because a callback may replace itself or drop the list.
 */
#include "nexus/system/debug/completion/CompletionList.h"

#include <algorithm>
#include <cctype>

#include "nexus/system/debug/WeakListener.h"
#include "platform/display/KeyboardEvent.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"

RT_REFLECT(CompletionList, "nexus.system.debug.completion.CompletionList", display::Sprite) {
    r.factoryWith<Int>(rt::defaults(Int(1)));
}

namespace {

// Both numbers match the background size in CompletionListEntry.cpp. A different height here would
// leave gaps between the rows or make them overlap.
constexpr Int kListRowHeight = 20;
constexpr Int kListRowWidth = 150;

// Lower-cases into out, reusing its storage: one keystroke filters thousands of items.
void lowerCasedInto(const std::string& text, std::string& out) {
    out.assign(text);
    // tolower is undefined for negative values other than EOF, so each char goes through unsigned
    // char first.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

// ---- construction ----

void CompletionList::construct(Int rows) {
    rows = std::max<Int>(rows, 1);
    selectedIndex = lowerVisibleIndex = upperVisibleIndex = 0;
    entries.clear();
    display::Sprite::construct();
    set_visible(false);
    // The upper index is inclusive: five rows show 0 to 4.
    upperVisibleIndex = rows - 1;
    // Multiplied in 64 bits and then capped, so a huge row count cannot overflow Int.
    actualHeight = static_cast<Int>(std::min<int64_t>(int64_t{rows} * kListRowHeight, INT32_MAX));
    createPopupEntries(rows);
    createScrollBar();
    updateSelectedItem();
    // Never removed: the list listens as long as the stage lives, and a dropped list is not reached.
    if (auto root = display::Lib::current()) {
        // The stage has to exist by now, since the key listener is added only here.
        if (display::Stage* stage = root->get_stage())
            addWeakListener(*stage, display::KeyboardEvent::KEY_DOWN, this, &CompletionList::onKeyDown);
    }
}

void CompletionList::createPopupEntries(Int rows) {
    for (Int i = 0; i < rows; i++) {
        auto entry = make<CompletionListEntry>();
        entries.push_back(entry);
        addChild(entry);
        entry->set_y(static_cast<Float>(kListRowHeight) * i);
    }
}

void CompletionList::createScrollBar() {
    scrollBar = make<CompletionListScrollBar>(kListRowWidth, 0, 5, actualHeight);
    addChild(scrollBar);
}

// ---- filtering and sorting ----

const std::optional<std::string>& CompletionList::set_filter(const std::optional<std::string>& value) {
    // An absent filter and an empty one differ here, although both match every item. Setting the
    // same filter again does nothing, even if originalItems has changed in between.
    if (value == filter) return filter;
    // The items are set before the filter, so a close from an empty match sees the old one.
    std::optional<std::string> next = value;
    setItems(filterItems(next));
    filter = std::move(next);
    return filter;
}

std::vector<std::string> CompletionList::filterItems(const std::optional<std::string>& value) const {
    // An absent filter becomes the empty string, which is found in every item, so everything is
    // kept.
    const std::string wanted = value.value_or("");
    std::string wantedLower, itemLower;
    lowerCasedInto(wanted, wantedLower);
    std::vector<std::string> kept;
    if (originalItems) {
        for (const std::string& item : *originalItems) {
            lowerCasedInto(item, itemLower);
            if (itemLower.find(wantedLower) != std::string::npos) kept.push_back(item);
        }
    }
    // Matching ignores case but ranking does not, which is why the filter is passed on as typed:
    // for "pos", "Position" is kept but scores 0.
    sortItems(wanted, kept);
    return kept;
}

// Orders by score, highest first, then by length, shortest first; full ties keep their order. For
// "pos", the items setPos, _pos, position, pos come out as pos, position, _pos, setPos.
std::vector<std::string>& CompletionList::sortItems(const std::string& value,
                                                    std::vector<std::string>& list) {
    if (value.empty()) return list;
    // Scores are worked out once per item, not per comparison.
    std::vector<std::pair<Int, size_t>> keys(list.size());
    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < list.size(); i++) {
        keys[i] = {startsWithExt(list[i], value), list[i].size()};
        order[i] = i;
    }
    // Sorts indices rather than strings, so each string is moved just once afterwards.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (keys[a].first != keys[b].first) return keys[a].first > keys[b].first;
        return keys[a].second < keys[b].second;
    });
    std::vector<std::string> sorted;
    sorted.reserve(list.size());
    for (size_t i : order)
        sorted.push_back(std::move(list[i]));
    list = std::move(sorted);
    return list;
}

// Scores 2 when the text begins with start, 1 when it does so after its leading underscores are
// dropped, and 0 otherwise. The comparison is case-sensitive.
Int CompletionList::startsWithExt(const std::string& text, const std::string& start) {
    if (text.compare(0, start.size(), start) == 0) return 2;
    const size_t first = text.find_first_not_of('_');
    const std::string stripped = first == std::string::npos ? std::string() : text.substr(first);
    if (stripped.compare(0, start.size(), start) == 0) return 1;
    return 0;
}

// ---- rows ----

void CompletionList::setItems(const Items& list) {
    // No list at all changes nothing, unlike an empty list, which closes the pop-up.
    if (!list) return;
    Ref<CompletionList> keep = selfAs<CompletionList>(); // a closed callback may drop the list
    // Closing resets the filter and may load the full list, so the assignments below must come
    // after it to leave the empty list in place.
    if (list->empty()) close();
    items = list;
    selectedIndex = 0;
    lowerVisibleIndex = 0;
    upperVisibleIndex = rows() - 1;
    updateEntries();
}

void CompletionList::updateEntries() {
    updateLabels();
    updateSelectedItem();
    // selectionChanged has already run by this point, so setItems and onKeyDown hold a reference
    // to keep scrollBar alive.
    scrollBar->updateHandle(lowerVisibleIndex, itemCount(), rows());
}

// An index outside the items gives no value, which updateLabels shows as a blank row and the
// callbacks receive as it is.
std::optional<std::string> CompletionList::itemAt(Int index) const {
    if (!items || index < 0 || index >= itemCount()) return std::nullopt;
    return (*items)[static_cast<size_t>(index)];
}

void CompletionList::updateLabels() {
    for (Int i = 0; i < rows(); i++)
        entries[static_cast<size_t>(i)]->setItem(itemAt(lowerVisibleIndex + i).value_or(""));
}

void CompletionList::updateSelectedItem() {
    for (auto& entry : entries)
        entry->set_selected(false);
    const int64_t row = int64_t{selectedIndex} - lowerVisibleIndex;
    if (row >= 0 && row < rows()) entries[static_cast<size_t>(row)]->set_selected(true);
    // Called on every repaint, even if the selection is the same as before.
    if (selectionChanged) {
        auto callback = selectionChanged; // it may replace itself or drop the list
        Ref<CompletionList> keep = selfAs<CompletionList>();
        callback(itemAt(selectedIndex));
    }
}

Int CompletionList::bound(Int index) const {
    // With no items this gives -1, which itemAt answers with no value.
    return std::min<Int>(std::max<Int>(index, 0), itemCount() - 1);
}

void CompletionList::updateIndices(Int step) {
    selectedIndex = bound(selectedIndex + step);
    // The view moves only when the selection leaves it. With 5 rows and 12 items, going from 4 to
    // 5 turns the range 0 to 4 into 1 to 5.
    if (selectedIndex >= lowerVisibleIndex && selectedIndex <= upperVisibleIndex) return;
    lowerVisibleIndex = bound(lowerVisibleIndex + step);
    upperVisibleIndex = bound(upperVisibleIndex + step);
    // With no items both ends are -1, so the difference 0 equals the count and the range is left
    // alone.
    if (upperVisibleIndex - lowerVisibleIndex == itemCount()) return;
    // Clamping can stop one end while the other moves on; the other end is worked out again so the
    // range spans all rows.
    if (lowerVisibleIndex == 0) {
        upperVisibleIndex = rows() - 1;
    } else if (upperVisibleIndex == itemCount() - 1) {
        lowerVisibleIndex = itemCount() - rows();
    }
}

// ---- keys ----

void CompletionList::onKeyDown(display::Event& event) {
    // The listener stays on while the list is hidden, so this test is what keeps a hidden list
    // from reacting.
    if (!visible) return;
    auto* key = dynamic_cast<display::KeyboardEvent*>(&event);
    if (!key) return;
    Ref<CompletionList> keep = selfAs<CompletionList>();
    switch (key->keyCode) {
    case 13:
        // Runs before close, which resets the filter and with it the items and the selection.
        if (completed) {
            auto callback = completed;
            callback(itemAt(selectedIndex));
        }
        close();
        break;
    case 27:
        close();
        break;
    case 38:
        updateIndices(-1);
        updateEntries();
        break;
    case 40:
        updateIndices(1);
        updateEntries();
        break;
    default:
        updateEntries();
        break;
    }
}

void CompletionList::close() {
    // Hides ahead of the closing_ test, so a nested call still hides the list.
    set_visible(false);
    if (closing_) return;
    closing_ = true;
    Ref<CompletionList> keep = selfAs<CompletionList>();
    // Also brings back the full list, ready for the next time it is shown.
    set_filter(std::nullopt);
    closing_ = false;
    if (closed) {
        auto callback = closed;
        callback();
    }
}
