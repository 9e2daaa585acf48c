#pragma once
// Alerts shown without a display go to stderr as the lines of a trace of MessageBox.cpp's, each
// led by "platform/app/MessageBox.cpp:<line>: ". Tests that read an alert's text from the error
// output take those leads off, to compare the text as it was given.

#include <string>
#include <string_view>

namespace testsupport {

inline std::string alertText(const std::string& stderrText) {
    constexpr std::string_view kSource = "platform/app/MessageBox.cpp:";
    std::string text;
    for (size_t start = 0; start < stderrText.size();) {
        size_t end = stderrText.find('\n', start);
        end = end == std::string::npos ? stderrText.size() : end + 1;
        std::string_view line = std::string_view(stderrText).substr(start, end - start);
        if (line.substr(0, kSource.size()) == kSource) {
            const size_t lead = line.find(": ", kSource.size());
            if (lead != std::string_view::npos) line.remove_prefix(lead + 2);
        }
        text += line;
        start = end;
    }
    return text;
}

} // namespace testsupport
