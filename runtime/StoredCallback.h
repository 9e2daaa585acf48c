#pragma once
// A callback stored in an object, made safe against the callback changing its owner.
//
// A stored callback may clear or replace its own slot while it runs (a completion that restarts
// its flicker, a flush callback that binds again) or drop the last reference to its owner. The
// function is held behind a shared pointer and every call runs a local reference to it, so the
// running closure lives until it returns whatever happens to the slot. Store callbacks of
// engine objects in this type rather than in a bare std::function; assign any callable or
// null and call it like the function itself. An owner that reads its own fields after the
// call still checks whether it was taken again meanwhile.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "runtime/Dynamic.h"

namespace rt {

template <class Signature> class StoredCallback;

template <class R, class... A> class StoredCallback<R(A...)> {
public:
    using Function = std::function<R(A...)>;

    StoredCallback() = default;
    StoredCallback(std::nullptr_t) {}
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, StoredCallback> &&
             !std::is_same_v<std::decay_t<F>, std::nullptr_t> && std::is_invocable_r_v<R, F&, A...>)
        StoredCallback(F&& f) {
        Function fn(std::forward<F>(f));
        if (fn) fn_ = std::make_shared<const Function>(std::move(fn));
    }

    explicit operator bool() const { return fn_ != nullptr; }

    // Calls the function when there is one (else returns R's zero value).
    R operator()(A... args) const {
        const std::shared_ptr<const Function> running = fn_; // outlives any change to this slot
        if (!running) return R();
        return (*running)(std::forward<A>(args)...);
    }

    // The function itself, for handing on; null when empty.
    Function function() const { return fn_ ? *fn_ : Function(); }

private:
    std::shared_ptr<const Function> fn_;
};

// A callback of no arguments reached by name: a function that ignores its arguments.
template <> struct Convert<StoredCallback<void()>> {
    static Dynamic to(const StoredCallback<void()>& v) {
        if (!v) return Dynamic();
        return Dynamic::function([v](const Args&) {
            v();
            return Dynamic();
        });
    }
    static StoredCallback<void()> from(const Dynamic& v) {
        if (!v.isFunction()) return nullptr;
        return [fn = v.asFunction()] { fn({}); };
    }
};

// A plain callback parameter of a method reached by name (a camera effect's completion).
template <> struct Convert<std::function<void()>> {
    static Dynamic to(const std::function<void()>& v) {
        if (!v) return Dynamic();
        return Dynamic::function([v](const Args&) {
            v();
            return Dynamic();
        });
    }
    static std::function<void()> from(const Dynamic& v) {
        if (!v.isFunction()) return nullptr;
        return [fn = v.asFunction()] { fn({}); };
    }
};

} // namespace rt
