#pragma once
// A condition that can hold call after call (every frame, every retry, every key repeat)
// written to the trace log once: its first line when it starts, and when it ends one more
// line with how often it repeated. Not thread-safe; a caller on several threads locks. A run
// still going when the tracer goes is not reported: a static one outlives the trace log.

#include <cstdint>
#include <string>

#include "runtime/Error.h"

namespace rt {

class RepeatTrace {
public:
    RepeatTrace() = default;
    RepeatTrace(const RepeatTrace&) = delete;
    RepeatTrace& operator=(const RepeatTrace&) = delete;

    // The condition holds: the first call of a run traces the message (from file and line),
    // the others are counted. The message is made only for the first.
    template <class... Parts> void hold(const char* file, int line, const Parts&... parts) {
        if (holding_) {
            ++repeats_;
            return;
        }
        holding_ = true;
        repeats_ = 0;
        file_ = file;
        line_ = line;
        trace(file, line, concat(parts...));
    }
    // The condition no longer holds: traces the number of repeats when there were any.
    void end();

    bool holding() const { return holding_; }
    int64_t repeats() const { return repeats_; }

private:
    bool holding_ = false;
    int64_t repeats_ = 0;
    const char* file_ = "";
    int line_ = 0;
};

} // namespace rt

// TRACE_REPEAT(tracer, parts...): as TRACE, once per run of the tracer's condition.
#define TRACE_REPEAT(tracer, ...) (tracer).hold(__FILE__, __LINE__, __VA_ARGS__)
