/*
 * Builds, targets and shrinks menu rows. add and retype both pass through fit, so a long label is
 * narrowed however it arrives, while place only updates targets and alpha.
 */
#include "source/MenuRows.h"

#include <algorithm>
#include <limits>

#include "nexus/NxG.h"
#include "source/Alphabet.h"

namespace {

// Rows ease to x 90 + 20 per row from the selected one, and the rows on screen lie within two
// of it; a row keeps 20 pixels clear of the right edge.
Float widestRow() {
    return NxG::width - (90 + 2 * 20) - 20;
}

} // namespace

void MenuRows::add(NxTypedGroup<Alphabet>& group, const std::vector<std::string>& labels) {
    for (size_t i = 0; i < labels.size(); ++i) {
        auto row = make<Alphabet>(0, 30 + 70 * Float(i), labels[i], true, false);
        row->isMenuItem = true;
        row->targetY = Float(i);
        fit(*row, widestRow());
        group.add(row);
    }
}

void MenuRows::place(NxTypedGroup<Alphabet>& group, Int selected) {
    Int row = 0;
    for (const Ref<Alphabet>& item : *group.members) {
        if (!item) continue;
        // With row 2 selected, the first four rows get targets -2, -1, 0 and 1.
        item->targetY = Float(row - selected);
        item->set_alpha(item->targetY == 0 ? 1 : 0.6);
        ++row;
    }
}

void MenuRows::retype(Alphabet& row, const std::string& label) {
    row.reType(label);
    fit(row, widestRow());
}

void MenuRows::fit(Alphabet& row, Float maxWidth) {
    const Float width = row.get_width();
    // Written negated so that a NaN width also returns; a row that fits is never enlarged.
    if (!(width > maxWidth) || !(maxWidth > 0)) return;
    const Float k = maxWidth / width;
    Float top = std::numeric_limits<Float>::infinity();
    for (const Ref<AlphaCharacter>& glyph : row.listOAlphabets)
        if (glyph) top = std::min(top, glyph->y);
    // Taken before the glyphs are scaled, because scaling changes the row's height.
    const Float middle = top + row.get_height() / 2;
    for (const Ref<AlphaCharacter>& glyph : row.listOAlphabets) {
        if (!glyph) continue;
        glyph->scale->set(k, k);
        glyph->updateHitbox();
        // With k 0.5, a glyph 200 pixels from the row's left edge moves to 100, so the gaps shrink
        // with the glyphs.
        glyph->set_x(row.x + (glyph->x - row.x) * k);
        glyph->set_y(middle + (glyph->y - middle) * k);
    }
}
