/*
 * Counts down a batch of callbacks. add records a pending entry and returns its closure; calling
 * the closure reaches fire, which moves the id from unfired to fired and runs callback once
 * numRemaining is back at 0. length is not lowered when one fires, so stored ids stay distinct
 * across batches.
 */
#include "source/MultiCallback.h"

#include <algorithm>
#include <memory>

void MultiCallback::construct(std::function<void()> callback_, std::optional<std::string> logId_) {
    callback = std::move(callback_);
    logId = std::move(logId_);
}

std::function<void()> MultiCallback::add(std::optional<std::string> id) {
    // The running number keeps equal ids apart: "a" added twice to a new object becomes "0:a" and
    // "1:a".
    const std::string stored = std::to_string(length) + ":" + id.value_or("untitled");
    ++length;
    ++numRemaining;
    std::weak_ptr<MultiCallback> weak = std::static_pointer_cast<MultiCallback>(shared_from_this());
    std::function<void()> fire = [weak, stored] {
        if (Ref<MultiCallback> self = weak.lock()) self->fire(stored);
    };
    // The object owns this copy of the closure, so a strong capture would form a cycle and keep it
    // alive.
    unfired.emplace_back(stored, fire);
    return fire;
}

void MultiCallback::fire(const std::string& id) {
    auto it =
        std::find_if(unfired.begin(), unfired.end(), [&](const auto& entry) { return entry.first == id; });
    if (it == unfired.end()) {
        log("already fired " + id);
        return;
    }
    // id is used after the erase, so it must not refer to the erased entry's own string.
    unfired.erase(it);
    fired.push_back(id);
    --numRemaining;
    log("fired " + id + ", " + std::to_string(numRemaining) + " remaining");
    if (numRemaining != 0) return;
    log("all callbacks fired");
    // A copy: the callback may drop the last reference to this object or add a new batch.
    if (std::function<void()> run = callback) run();
}

void MultiCallback::log(const std::string& message) const {
    if (logId) TRACE(*logId, ": ", message);
}

RT_REFLECT(MultiCallback, "MultiCallback", rt::Object) {
    r.field("logId", &MultiCallback::logId);
    r.field("length", &MultiCallback::length);
    r.field("numRemaining", &MultiCallback::numRemaining);
    r.field("fired", &MultiCallback::fired);
    r.method("add", &MultiCallback::add, rt::defaults(std::string("untitled")));
    r.factoryWith<std::function<void()>, std::optional<std::string>>(
        rt::defaults(std::optional<std::string>()));
}
