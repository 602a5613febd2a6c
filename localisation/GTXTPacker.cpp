/*
 * Wraps table text for storage and undoes the scrambling on reading. Pack compresses first, then
 * scrambles the ends of the result, then puts the two keys in front, where the reader takes them
 * from.
 */
#include "localisation/GTXTPacker.hpp"

#include "utils/GCompressUtil.hpp"

#include <stdexcept>

namespace glintway {

namespace {

void xorWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint8_t key) {
    // The key is a signed byte widened to 32 bits: 0x80 and above bring 0xFFFFFF with them.
    const auto mask = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(key)));
    for (std::size_t i = 0; i < 4; ++i) {
        // Highest byte first: key 0x05 changes only the fourth byte, by 0x05, while key 0x80
        // inverts the first three and XORs the fourth with 0x80.
        bytes[at + i] ^= static_cast<std::uint8_t>(mask >> (8 * (3 - i)));
    }
}

} // namespace

void GTXTPacker::Scramble(std::vector<std::uint8_t>& member, std::uint8_t keyA, std::uint8_t keyB) {
    // Also keeps size() - 4 below from wrapping around.
    if (member.size() < 4) {
        throw std::invalid_argument("table data shorter than four bytes cannot be scrambled");
    }
    xorWord(member, 0, keyA);
    xorWord(member, member.size() - 4, keyB);
}

std::vector<std::uint8_t> GTXTPacker::Pack(std::string_view text, std::uint8_t keyA, std::uint8_t keyB) {
    std::vector<std::uint8_t> member =
        GCompressUtil::Compress(std::vector<std::uint8_t>(text.begin(), text.end()));
    Scramble(member, keyA, keyB);
    std::vector<std::uint8_t> file;
    file.reserve(member.size() + 2);
    file.push_back(keyA);
    file.push_back(keyB);
    file.insert(file.end(), member.begin(), member.end());
    return file;
}

} // namespace glintway
