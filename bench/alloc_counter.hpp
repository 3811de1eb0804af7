#pragma once
// Heap allocations through operator new in the benchmark program (the global operator new is
// replaced by a counting one), so that a benchmark can report its allocations per call.
#include <cstdint>

namespace bench {

std::uint64_t heap_allocations();

}  // namespace bench
