#include "runtime/ListPass.h"

namespace rt {

int ListPass::depth_ = 0;
std::vector<std::shared_ptr<const void>> ListPass::kept_;

void ListPass::release() {
    // Moved out first: a destructor may run a pass of its own and keep more.
    while (depth_ == 0 && !kept_.empty()) {
        std::vector<std::shared_ptr<const void>> dropped = std::move(kept_);
        kept_.clear();
        dropped.clear();
    }
}

} // namespace rt
