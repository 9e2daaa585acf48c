// A dialogue line as the box cleans it: any text gives a speaker (or none) and a trimmed text
// that is a part of the line.

#include <cstdint>
#include <string>

#include "source/DialogueBox.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const DialogueBox::Line parsed = DialogueBox::parseLine(line);
    fuzz::check(!parsed.speaker || parsed.speaker->find(':') == std::string::npos, "a speaker holds a colon");
    fuzz::check(parsed.text.size() <= line.size() && line.find(parsed.text) != std::string::npos,
                "the text is not a part of the line");
    fuzz::check(parsed.text.empty() || (!isSpace(parsed.text.front()) && !isSpace(parsed.text.back())),
                "the text is not trimmed");
    // Cleaning a cleaned line again never grows it.
    fuzz::check(DialogueBox::parseLine(parsed.text).text.size() <= parsed.text.size(),
                "a second cleaning grows");
    return 0;
}
