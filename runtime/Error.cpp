#include "runtime/Error.h"

#include "runtime/Text.h"

#include <iostream>
#include <mutex>
#include <vector>

namespace rt {

namespace {
TraceSink& traceSink() {
    static TraceSink sink = [](const std::string& line) { std::cerr << line << '\n'; };
    return sink;
}
// Worker threads (the presence client, video releases) trace too: one line at a time, and
// never while the sink is being swapped. Recursive, so a sink that traces cannot lock itself out.
std::recursive_mutex& traceMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}
FatalHandler& fatalHandler() {
    static FatalHandler handler = [](const std::string& message) { TRACE("Error: ", message); };
    return handler;
}
} // namespace

TraceSink setTraceSink(TraceSink sink) {
    std::lock_guard<std::recursive_mutex> lock(traceMutex());
    TraceSink previous = std::move(traceSink());
    traceSink() = std::move(sink);
    return previous;
}

namespace {

// Files are named from the repository root. The build maps the source folder away, but a
// compiler cache with a base folder hands the compiler paths relative to the build tree (and
// does not tell objects apart by that mapping), so "../" prefixes are dropped here.
std::string_view fromTheRoot(const char* file) {
    std::string_view name(file);
    while (name.substr(0, 3) == "../")
        name.remove_prefix(3);
    return name;
}

// A file or message may come from a song (a script's name, its error text): each line of the
// message gets the source's lead, so none can pass for a line of the game's own.
std::vector<std::string> ledLines(const std::string& lead, const std::string& shown) {
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
        const size_t end = shown.find('\n', start);
        lines.push_back(lead + shown.substr(start, end - start));
        if (end == std::string::npos || end + 1 == shown.size()) break;
        start = end + 1;
    }
    return lines;
}

} // namespace

std::vector<std::string> traceLines(const char* file, int line, const std::string& message) {
    return ledLines(logText(fromTheRoot(file)) + ":" + std::to_string(line) + ": ",
                    logText(message, LineBreaks::kept));
}

void trace(const char* file, int line, const std::string& message) {
    std::lock_guard<std::recursive_mutex> lock(traceMutex());
    if (!traceSink()) return;
    for (const std::string& shown : traceLines(file, line, message))
        traceSink()(shown);
}

void traceShown(const char* file, int line, const std::string& shown) {
    std::lock_guard<std::recursive_mutex> lock(traceMutex());
    if (!traceSink()) return;
    for (const std::string& led :
         ledLines(std::string(fromTheRoot(file)) + ":" + std::to_string(line) + ": ", shown))
        traceSink()(led);
}

FatalHandler setFatalHandler(FatalHandler handler) {
    FatalHandler previous = std::move(fatalHandler());
    fatalHandler() = std::move(handler);
    return previous;
}

int runGuarded(const std::function<int()>& body) {
    std::string message;
    try {
        return body();
    } catch (const Error& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown error";
    }
    if (fatalHandler()) fatalHandler()(message);
    return -1;
}

} // namespace rt
