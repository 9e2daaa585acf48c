#pragma once
// Small helpers many screens share: text lists read as trimmed lines, the difficulty names
// and integer ranges.

#include <optional>
#include <string>
#include <vector>

#include "runtime/Numbers.h"

class CoolUtil {
public:
    static const std::vector<std::string> difficultyArray; // "Easy", "Normal", "Hard"

    // The text asset's lines, each trimmed, after trimming the whole text: an inner empty
    // line stays, trailing line breaks give no empty last line, "\r\n" ends a line like "\n".
    // A missing asset gives an empty list and a trace line.
    static std::vector<std::string> coolTextFile(const std::string& path);
    // The lines of a text by the same rules.
    static std::vector<std::string> textLines(const std::string& text);
    // Nothing for an index outside 0..2.
    static std::optional<std::string> difficultyFromInt(Int difficulty);
    // min, min + 1, ..., max - 1.
    static std::vector<Int> numberArray(Int max, Int min = 0);

    CoolUtil() = delete;
};
