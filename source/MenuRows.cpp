#include "source/MenuRows.h"

#include "source/Alphabet.h"

void MenuRows::add(NxTypedGroup<Alphabet>& group, const std::vector<std::string>& labels) {
    for (size_t i = 0; i < labels.size(); ++i) {
        auto row = make<Alphabet>(0, 30 + 70 * Float(i), labels[i], true, false);
        row->isMenuItem = true;
        row->targetY = Float(i);
        group.add(row);
    }
}

void MenuRows::place(NxTypedGroup<Alphabet>& group, Int selected) {
    Int row = 0;
    for (const Ref<Alphabet>& item : *group.members) {
        if (!item) continue;
        item->targetY = Float(row - selected);
        item->set_alpha(item->targetY == 0 ? 1 : 0.6);
        ++row;
    }
}
