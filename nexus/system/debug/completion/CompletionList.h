#pragma once
// The pop-up offering completions for text typed in a debugger console: filters the
// candidates (case-insensitive), sorts the matches by how well they start, shows a fixed
// number of rows with one selected, and answers Up, Down, Enter and Escape on the stage.
// Its stage key listener lives as long as the stage and reaches the list weakly.
//
// Sections: construction, filtering and sorting, rows, keys.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nexus/system/debug/completion/CompletionListEntry.h"
#include "nexus/system/debug/completion/CompletionListScrollBar.h"
#include "platform/display/Sprite.h"

namespace display {
class Event;
}

class CompletionList : public display::Sprite {
    RT_CLASS(CompletionList)

    using Items = std::optional<std::vector<std::string>>;

    std::function<void(const std::optional<std::string>&)> completed;
    std::function<void(const std::optional<std::string>&)> selectionChanged;
    std::function<void()> closed;
    std::optional<std::string> filter;
    Items items;
    std::vector<Ref<CompletionListEntry>> entries;
    Items originalItems;
    Int selectedIndex = 0;
    Int lowerVisibleIndex = 0;
    Int upperVisibleIndex = 0;
    Ref<CompletionListScrollBar> scrollBar;
    Int actualHeight = 0;

    // Fewer than one row makes one: the selection needs a row to show on.
    void construct(Int rows = 1);

    const std::optional<std::string>& set_filter(const std::optional<std::string>& value);
    std::vector<std::string> filterItems(const std::optional<std::string>& filter) const;
    static std::vector<std::string>& sortItems(const std::string& filter, std::vector<std::string>& items);
    static Int startsWithExt(const std::string& text, const std::string& start);

    void setItems(const Items& list);
    void updateEntries();
    void updateLabels();
    void updateSelectedItem();
    Int bound(Int index) const;
    void updateIndices(Int step);
    void onKeyDown(display::Event& event);
    void close();

private:
    void createPopupEntries(Int rows);
    void createScrollBar();
    Int rows() const { return static_cast<Int>(entries.size()); }
    Int itemCount() const { return items ? static_cast<Int>(items->size()) : 0; }
    std::optional<std::string> itemAt(Int index) const;

    // Closing assigns the null filter, which may close again; the second close only hides.
    bool closing_ = false;
};
