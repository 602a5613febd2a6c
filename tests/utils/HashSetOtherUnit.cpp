// A set filled in a translation unit of its own, for HashSetTest: its entries
// hold the placeholder as this unit sees it.

#include "utils/HashSet.hpp"

namespace glintway::hashsettest {

HashSet<int> filledInAnotherUnit() {
    HashSet<int> set;
    set.Add(7);
    set.Add(8);
    return set;
}

} // namespace glintway::hashsettest
