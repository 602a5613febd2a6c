/*
 * Checks the form of ids, tokens and tickets by length and characters alone; whether one was ever
 * issued is not looked at.
 */
#include "contract/Identifiers.hpp"

#include "contract/Base64Url.hpp"

namespace glintway {

bool Identifiers::isId(std::string_view text) noexcept {
    if (text.size() != kIdLength) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Capital hex digits fail, so an id has one spelling.
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool Identifiers::isToken(std::string_view text) noexcept {
    // Unused bits in the last character go unchecked, so decode may still refuse it.
    return text.size() == kTokenLength && Base64Url::isAlphabet(text);
}

bool Identifiers::isTicket(std::string_view text) noexcept {
    return text.size() == kTicketLength && Base64Url::isAlphabet(text);
}

} // namespace glintway
