#pragma once
// Waits for a batch of callbacks: each `add` hands out a firing function, and `callback` runs
// once when every function handed out so far has fired. Adding after that starts a new batch.
//
// A firing function holds its MultiCallback weakly: one called after its owner is gone (the
// loading screen dropped before a load finished) does nothing.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/Reflect.h"
#include "runtime/StoredCallback.h"

class MultiCallback : public rt::Object {
    RT_CLASS(MultiCallback)

    std::function<void()> callback;
    std::optional<std::string> logId; // prefix of the trace lines; none without it
    Int length = 0;
    Int numRemaining = 0;
    // Pending firing functions by stored id, in the order added.
    std::vector<std::pair<std::string, std::function<void()>>> unfired;
    std::vector<std::string> fired; // stored ids in firing order

    void construct(std::function<void()> callback, std::optional<std::string> logId = std::nullopt);

    // The stored id is length + ":" + id; a null id is "untitled".
    std::function<void()> add(std::optional<std::string> id = std::string("untitled"));

private:
    void fire(const std::string& id);
    void log(const std::string& message) const;
};
