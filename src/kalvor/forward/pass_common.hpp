#pragma once
// Small helpers shared by the forward passes over columns: the data type set to 0 for the
// duration of a pass, the "DUMP.DAT" side file, and the percentage marks that the threads of
// a pass share.
#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "common/fortran_io/edit_format.hpp"
#include "common/io_context.hpp"

namespace kalvor::forward {

// The data type IGRAV is 0 while the columns are summed and comes back on every exit, errors
// included. The forward calculation over columns zeroes only the moment and magnetic types
// (-6, 2, 4); the resistive-limit passes zero every value.
class IgravGuard {
public:
    enum class Zero { MomentAndMagnetic, Always };
    IgravGuard(int& IGRAV, Zero which) : ref_(IGRAV), saved_(IGRAV) {
        if (which == Zero::Always || IGRAV == -6 || IGRAV == 2 || IGRAV == 4) IGRAV = 0;
    }
    ~IgravGuard() { ref_ = saved_; }
    IgravGuard(const IgravGuard&) = delete;
    IgravGuard& operator=(const IgravGuard&) = delete;
    int saved() const { return saved_; }

private:
    int& ref_;
    int saved_;
};

// "DUMP.DAT" is opened and closed by the forward passes without a write: created empty in the
// working folder when absent, an existing file keeps its content.
inline constexpr const char* DUMP_FILE = "DUMP.DAT";
inline void touch_dump_file() {
    if (std::FILE* f = std::fopen(DUMP_FILE, "ab")) std::fclose(f);
}

// Percentage marks of a parallel pass: a mark p in 1..100 counts once, whichever thread
// reaches it first; every tenth mark counted writes the count as "(I4,'%')" on the console.
// The test-and-set, the count and its line are under one lock; a mark already set is seen
// without it (most columns find their mark set).
class ProgressMarks {
public:
    ProgressMarks(bool enabled, common::LineSink& console) : enabled_(enabled), console_(console) {
        for (auto& m : IPERCENT_) m.store(0, std::memory_order_relaxed);
    }
    void mark(int p) {
        if (!enabled_ || p < 1 || p > 100) return;
        std::atomic<int>& m = IPERCENT_[std::size_t(p - 1)];
        if (m.load(std::memory_order_acquire) != 0) return;
        std::lock_guard<std::mutex> lock(m_);
        if (m.load(std::memory_order_relaxed) != 0) return;
        m.store(1, std::memory_order_release);
        // The line is written under the lock too, so that the counts appear in order.
        if (++count_ > 1 && count_ % 10 == 0) console_.line(common::fio::formatLine("(I4,'%')", count_));
    }

private:
    bool enabled_;
    common::LineSink& console_;
    std::mutex m_;
    std::array<std::atomic<int>, 100> IPERCENT_;
    int count_ = 0;
};

}  // namespace kalvor::forward
