#pragma once
// Heap allocations through operator new in the benchmark program (the global operator new is
// replaced by a counting one), so that a benchmark can report its allocations per call. The
// replacement lives in alloc_counter.cpp and is the program's only one: every benchmark file
// counts through this function.
#include <cstdint>

namespace bench {

std::uint64_t heap_allocations();

}  // namespace bench
