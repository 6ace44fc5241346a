#pragma once

#include <cstddef>
#include <ostream>

// Test failures show values in words: the printers here and in the other
// *Printers.h headers beside this one are found by the test framework through
// the namespace of the type they print.
namespace testing_support {

// Prints `value` by its name in `names`, the enumeration's names in their
// order; `Last` is its last enumerator, so a table that misses one fails to
// compile.
template <auto Last, std::size_t N>
void printName(decltype(Last) value, const char* const (&names)[N], std::ostream* os)
{
    static_assert(N == std::size_t(Last) + 1, "one name for each enumerator, in their order");
    const auto i = std::size_t(value);
    if (i < N)
        *os << names[i];
    else
        *os << "#" << i;
}

}  // namespace testing_support
