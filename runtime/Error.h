#pragma once
// rt::Error carries a message and a value; TRACE writes "file:line: message" to the log.

#include <exception>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/Dynamic.h"

namespace rt {

class Error : public std::exception {
public:
    explicit Error(std::string message, Dynamic value = nullptr)
        : message_(std::move(message)), value_(std::move(value)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }
    const Dynamic& value() const { return value_; }

private:
    std::string message_;
    Dynamic value_;
};

// Where trace lines go; stderr by default. Returns the previous sink.
using TraceSink = std::function<void(const std::string& line)>;
TraceSink setTraceSink(TraceSink sink);
void trace(const char* file, int line, const std::string& message);
// The lines trace writes for a message, each led by "file:line: ", for text that goes to the
// log by another way (an alert without a display writes them to stderr itself).
std::vector<std::string> traceLines(const char* file, int line, const std::string& message);
// As trace, for a file name and message shown as log text already (rt::logText, or
// rt::appendLogText with its line breaks kept): text cut to a bound of the log's before it is
// traced is not escaped a second time.
void traceShown(const char* file, int line, const std::string& shown);

// Text of any value the way the trace log and string concatenation show it.
template <class T> std::string str(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return value;
    } else if constexpr (std::is_convertible_v<const T&, const char*>) {
        const char* text = value;
        return text ? std::string(text) : std::string("null");
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<T>) {
        return floatToString(static_cast<Float>(value));
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(value);
    } else {
        return Dynamic(value).toString();
    }
}

template <class... Parts> std::string concat(const Parts&... parts) {
    std::string out;
    (out += ... += str(parts));
    return out;
}

// Shown for an error that escapes start-up or the frame loop, before exiting with -1.
// The application layer installs a handler that shows a message box captioned "Error".
using FatalHandler = std::function<void(const std::string& message)>;
// Returns the previous handler.
FatalHandler setFatalHandler(FatalHandler handler);
// Runs body; an escaping error goes to the fatal handler and gives -1.
int runGuarded(const std::function<int()>& body);

} // namespace rt

#define TRACE(...) ::rt::trace(__FILE__, __LINE__, ::rt::concat(__VA_ARGS__))
