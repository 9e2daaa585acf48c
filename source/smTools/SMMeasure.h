#pragma once
// One measure of a step chart: its lines, and every character of them as a note cell.

#include <string>
#include <vector>

#include "runtime/Reflect.h"
#include "source/smTools/SMNote.h"

class SMMeasure : public rt::Object {
    RT_CLASS(SMMeasure)

    std::vector<Ref<SMNote>> notes;
    std::vector<std::string> _measure;

    // A carriage return left at a line's end is a cell of its own, as in the file.
    void construct(std::vector<std::string> lines);
};
