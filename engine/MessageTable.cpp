/*
 * Looks up message handlers by name in a linear search and calls the match. A name found with an
 * unsuitable argument is reported apart from a name not found.
 */
#include "engine/MessageTable.hpp"

#include <stdexcept>

namespace engine {

// Names must be unique because invoke stops at the first match, so a second handler would never
// run.
void MessageTable::refuseTaken(std::string_view name) const {
    if (has(name)) {
        throw std::invalid_argument("message \"" + std::string(name) + "\" is handled twice in one class");
    }
}

MessageTable::Result MessageTable::invoke(Component& target, std::string_view name, const Value& arg,
                                          const char** expected) const {
    for (const auto& e : entries_) {
        if (e.name == name) {
            if (e.call(target, arg)) {
                return Result::Called;
            }
            // Written only on a mismatch; otherwise the caller's value is untouched.
            if (expected != nullptr) {
                *expected = e.expects;
            }
            return Result::Mismatch;
        }
    }
    return Result::NotHandled;
}

bool MessageTable::has(std::string_view name) const {
    for (const auto& e : entries_) {
        if (e.name == name) {
            return true;
        }
    }
    return false;
}

} // namespace engine
