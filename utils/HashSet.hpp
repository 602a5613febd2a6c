#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace glintway {

// Set of distinct members kept as the keys of a map; every entry's value is
// the one placeholder shared by all sets of the same member type. Not safe for
// concurrent use.
template <typename T>
class HashSet {
public:
    struct Placeholder {};
    inline static const Placeholder FillObject{};

    HashSet() = default;
    explicit HashSet(std::int32_t capacity) {
        if (capacity < 0) {
            throw std::invalid_argument("HashSet: negative capacity " + std::to_string(capacity));
        }
        dictionary.reserve(static_cast<std::size_t>(capacity));
    }

    [[nodiscard]] std::int32_t Count() const { return static_cast<std::int32_t>(dictionary.size()); }

    [[nodiscard]] bool Contains(const T& t) const {
        const auto it = dictionary.find(t);
        return it != dictionary.end() && it->second == &FillObject;
    }

    // False, leaving the entry untouched, when `t` is already a member.
    bool Add(const T& t) {
        if (Contains(t)) {
            return false;
        }
        dictionary.emplace(t, &FillObject);
        return true;
    }

    void Clear() { dictionary.clear(); }

private:
    using Map = std::unordered_map<T, const Placeholder*>;

public:
    // The members as a live view over the map's keys, in its order: changes
    // to the set show in a view taken earlier. (Iterators, as usual, do not
    // survive an Add that rehashes.)
    class KeyCollection {
    public:
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = T;
            using difference_type = std::ptrdiff_t;
            using pointer = const T*;
            using reference = const T&;

            iterator() = default;
            explicit iterator(typename Map::const_iterator it) : it(it) {}
            reference operator*() const { return it->first; }
            pointer operator->() const { return &it->first; }
            iterator& operator++() {
                ++it;
                return *this;
            }
            iterator operator++(int) {
                iterator old = *this;
                ++it;
                return old;
            }
            bool operator==(const iterator&) const = default;

        private:
            typename Map::const_iterator it;
        };

        explicit KeyCollection(const Map& map) : map(&map) {}
        [[nodiscard]] iterator begin() const { return iterator(map->begin()); }
        [[nodiscard]] iterator end() const { return iterator(map->end()); }
        [[nodiscard]] std::int32_t Count() const { return static_cast<std::int32_t>(map->size()); }

    private:
        const Map* map;
    };

    [[nodiscard]] KeyCollection Values() const { return KeyCollection(dictionary); }

private:
    Map dictionary;
};

} // namespace glintway
