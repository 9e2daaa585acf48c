#include "platform/app/MessageBox.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/Window.h"
#include "runtime/Error.h"

namespace app {

namespace {

bool haveDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy"))
        return false;
#if defined(__linux__)
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
#else
    return true;
#endif
}

// Characters, not bytes: a UTF-8 continuation byte does not count.
size_t characters(std::string_view text) {
    size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The byte length of the first `count` characters of text (a UTF-8 continuation byte does not
// start a character), reading no further than those.
size_t bytesOf(std::string_view text, size_t count) {
    size_t at = 0;
    for (size_t seen = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count) break;
    }
    return at;
}

} // namespace

std::string wrapMessage(const std::string& text, size_t columns, size_t maxLines) {
    columns = std::max<size_t>(columns, 1);
    maxLines = std::max<size_t>(maxLines, 1);
    // One pass that stops once a line more than the box shows is made, and that never reads a
    // word further than the room left on its line: texts quote a parser's last token whole,
    // and a token of megabytes must cost no more than the box's thirty lines.
    std::vector<std::string> lines;
    const auto full = [&] { return lines.size() > maxLines; };
    std::string_view rest = text;
    for (bool more = true; more && !full();) {
        const size_t end = rest.find('\n');
        more = end != std::string_view::npos;
        std::string_view paragraph = rest.substr(0, end);
        rest = more ? rest.substr(end + 1) : std::string_view();
        std::string line;
        size_t width = 0;
        for (size_t start; !full() && (start = paragraph.find_first_not_of(' ')) != std::string_view::npos;) {
            paragraph.remove_prefix(start);
            std::string_view word = paragraph.substr(0, paragraph.find(' '));
            paragraph.remove_prefix(word.size());
            while (!word.empty() && !full()) {
                const size_t room = width == 0 ? columns : columns - std::min(columns, width + 1);
                const size_t fits = bytesOf(word, room);
                if (fits == word.size()) {
                    if (width > 0) line += ' ';
                    line += word;
                    width += (width > 0) + characters(word);
                    break;
                }
                if (width > 0) {
                    lines.push_back(std::exchange(line, std::string()));
                    width = 0;
                    continue;
                }
                // A word longer than a line, in pieces of a line each.
                lines.emplace_back(word.substr(0, fits));
                word.remove_prefix(fits);
            }
        }
        if (!full()) lines.push_back(std::move(line));
    }
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        lines.back() = "...";
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

void showMessageBox(const std::string& caption, const std::string& text) {
    if (haveDisplay()) {
        Application* app = Application::current();
        SDL_Window* parent = app && app->window() ? app->window()->sdlWindow() : nullptr;
        const std::string wrapped = wrapMessage(text);
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), wrapped.c_str(), parent) == 0)
            return;
    }
    std::cerr << caption << ": " << text << std::endl;
}

void installFatalHandler() {
    rt::setFatalHandler([](const std::string& message) { showMessageBox("Error", message); });
}

} // namespace app
