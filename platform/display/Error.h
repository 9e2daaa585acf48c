#pragma once
// The display framework's own error type: bad sizes, undecodable images, misuse of the API.

#include "runtime/Error.h"

namespace display {

class Error : public rt::Error {
public:
    using rt::Error::Error;
};

} // namespace display
