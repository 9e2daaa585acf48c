#pragma once
// The random parts of temporaries' names (rt::setTemporaryRandom) drawn from a list while it
// lives, so that a test can hold beforehand the name a write will try, or give two writers the
// same draws: rt::temporaryBeside draws from it too. After the list the draws count on from its
// last part, or repeat it when told to.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/AtomicWrite.h"

namespace testsupport {

class TemporaryNames {
public:
    explicit TemporaryNames(std::vector<std::uint64_t> parts, bool repeatLast = false) {
        auto state = std::make_shared<std::pair<std::vector<std::uint64_t>, size_t>>(std::move(parts), 0);
        // Called under the runtime's lock: one draw at a time.
        previous_ = rt::setTemporaryRandom([state, repeatLast]() -> std::uint64_t {
            auto& [list, drawn] = *state;
            const size_t at = drawn++;
            if (at < list.size()) return list[at];
            return list.back() + (repeatLast ? 0 : at - list.size() + 1);
        });
    }
    ~TemporaryNames() { rt::setTemporaryRandom(std::move(previous_)); }
    TemporaryNames(const TemporaryNames&) = delete;
    TemporaryNames& operator=(const TemporaryNames&) = delete;

private:
    rt::TemporaryRandom previous_;
};

} // namespace testsupport
