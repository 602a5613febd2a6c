#pragma once

#include <stdexcept>

namespace engine {

// A resource or file that cannot be found, read or is refused.
class ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace engine
