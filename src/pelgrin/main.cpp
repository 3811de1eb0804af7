// Pelgrin: command-line entry point. The run itself lives in the library so that it can
// be tested; a fatal stop ends the process with status 1, as do a console (standard
// output) that cannot be written and storage that cannot be had (common::runProgram).
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/program_main.hpp"
#include "pelgrin/driver/run.hpp"

namespace {

// A large survey fills tables of a few times the TEM file's size, created and released phase
// by phase. The tables come from one heap whose released memory is kept for the next phase
// (never handed back to the system and faulted in again), and the heap is extended once, at
// the start, far enough for them, with the advice to back it with huge pages: touching
// 150 MB then costs some hundred page faults instead of forty thousand.
void prepare_heap(const char* temFile) {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    struct stat st {};
    if (!temFile || ::stat(temFile, &st) != 0 || st.st_size < (16 << 20)) return;
    constexpr std::size_t huge = std::size_t(2) << 20;
    const std::size_t bytes = std::min<std::size_t>(std::size_t(st.st_size) * 4, std::size_t(16) << 30);
    void* p = std::malloc(bytes);  // address space only: nothing is touched
    if (!p) return;
    const auto a = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
    const auto e = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(huge - 1);
    if (e > a) ::madvise(reinterpret_cast<void*>(a), e - a, MADV_HUGEPAGE);
    std::free(p);  // stays in the heap for the tables
}

}  // namespace

int main(int argc, char** argv) {
    prepare_heap(argc > 1 ? argv[1] : nullptr);
    return common::runProgram("Pelgrin", argc, argv, [](common::ProcessIo& io, const std::vector<std::string>& args) {
        return pelgrin::driver::run(io.ctx, args);
    });
}
