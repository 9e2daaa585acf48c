#pragma once
// The display framework's own error type; callers tell it apart from other runtime errors.

#include "runtime/Error.h"

namespace display {

class Error : public rt::Error {
public:
    using rt::Error::Error;
};

} // namespace display
