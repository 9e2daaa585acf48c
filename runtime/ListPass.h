#pragma once
// A pass over a list of objects (a group's update or draw) holds each member by plain pointer
// while it works on it, which takes no use count. While any such pass runs, code that drops a
// list's reference to an object (removing, replacing or clearing members, writing an element by
// name, replacing the list) hands that reference here instead, so that the object a pass is
// working on cannot be freed under it. The end of the outermost pass lets them all go.
//
// Game objects live on one thread; so does this.

#include <memory>
#include <vector>

namespace rt {

class ListPass {
public:
    ListPass() { ++depth_; }
    ~ListPass() {
        if (--depth_ == 0 && !kept_.empty()) release();
    }
    ListPass(const ListPass&) = delete;
    ListPass& operator=(const ListPass&) = delete;

    static bool running() { return depth_ > 0; }
    // Keeps object until the outermost pass ends; outside a pass the caller's drop stands.
    static void keep(std::shared_ptr<const void> object) {
        if (depth_ > 0 && object) kept_.push_back(std::move(object));
    }

private:
    static void release();

    static int depth_;
    static std::vector<std::shared_ptr<const void>> kept_;
};

} // namespace rt
