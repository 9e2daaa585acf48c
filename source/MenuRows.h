#pragma once
// The rows of a vertical text menu (the options, the replay list, the pause screen): bold
// menu items that ease toward their row, the selected one at row 0 in full alpha.

#include <string>
#include <vector>

#include "nexus/group/NxTypedGroup.h"
#include "runtime/Numbers.h"

class Alphabet;

class MenuRows {
public:
    // One row per label, added to the group, 70 pixels apart from y 30, the first at row 0; a
    // label too long for the screen (a replay's file name) is drawn smaller to fit.
    static void add(NxTypedGroup<Alphabet>& group, const std::vector<std::string>& labels);
    // Each row's distance from the selected one; full alpha on it, 0.6 on the others. Empty
    // slots of the group take no row.
    static void place(NxTypedGroup<Alphabet>& group, Int selected);
    // Gives the row a new label, drawn smaller to fit as add does.
    static void retype(Alphabet& row, const std::string& label);
    // Scales a row wider than maxWidth down to it, about its left edge and its middle line.
    static void fit(Alphabet& row, Float maxWidth);

    MenuRows() = delete;
};
