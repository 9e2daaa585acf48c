#pragma once
// A list of listeners of one application event, run in the order added.

#include <functional>
#include <utility>
#include <vector>

namespace app {

template <class... A> class Listeners {
public:
    void add(std::function<void(A...)> listener) {
        if (listener) listeners_.push_back(std::move(listener));
    }
    // Each listener runs on a copy of the list, so one may add listeners (they wait for the
    // next dispatch) or drop the object that holds the list.
    void dispatch(A... args) const {
        const auto current = listeners_;
        for (const auto& listener : current)
            listener(args...);
    }
    size_t size() const { return listeners_.size(); }

private:
    std::vector<std::function<void(A...)>> listeners_;
};

} // namespace app
