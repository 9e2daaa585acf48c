/*
 * Flattens a measure's lines into one list of cells, row after row, with lanes counted from 0
 * again on each line: "1000" gives four cells in lanes 0 to 3, and an empty line gives none.
 */
#include "source/smTools/SMMeasure.h"

#include <utility>

void SMMeasure::construct(std::vector<std::string> lines) {
    _measure = std::move(lines);
    for (const std::string& line : _measure)
        for (size_t j = 0; j < line.size(); ++j)
            notes.push_back(make<SMNote>(std::string(1, line[j]), rt::clampToInt(static_cast<Float>(j))));
}

RT_REFLECT(SMMeasure, "smTools.SMMeasure", rt::Object) {
    r.field("notes", &SMMeasure::notes);
    r.field("_measure", &SMMeasure::_measure);
}
