#include "runtime/Error.h"

#include <iostream>

namespace rt {

namespace {
TraceSink& traceSink() {
    static TraceSink sink = [](const std::string& line) { std::cerr << line << '\n'; };
    return sink;
}
FatalHandler& fatalHandler() {
    static FatalHandler handler = [](const std::string& message) { TRACE("Error: ", message); };
    return handler;
}
} // namespace

TraceSink setTraceSink(TraceSink sink) {
    TraceSink previous = std::move(traceSink());
    traceSink() = std::move(sink);
    return previous;
}

void trace(const char* file, int line, const std::string& message) {
    if (traceSink()) traceSink()(std::string(file) + ":" + std::to_string(line) + ": " + message);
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
