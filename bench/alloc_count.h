#pragma once
// Counts the heap allocations made through operator new in this program,
// so a benchmark can show that a path allocates nothing.

#include <cstdint>

namespace halvm::bench {

std::uint64_t allocations_so_far();

}  // namespace halvm::bench
