#pragma once
// Console capture and fatal-stop helpers for the TEM reader tests.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "common/io_context.hpp"

namespace pelgrin::tem_file::testing {

struct Console {
    common::StringSink out;
    common::NullSink log;
    common::IoContext ctx{out, log};
    std::vector<std::string> lines() const { return out.lines(); }
};

// Runs f, which must stop; returns the console lines written. The stop lines of the common
// exit must close them.
inline std::vector<std::string> expect_stop(Console& con, const std::function<void()>& f) {
    bool stopped = false;
    try {
        f();
    } catch (const common::FatalStop& e) {
        stopped = true;
        EXPECT_EQ(e.status(), 1);
    }
    EXPECT_TRUE(stopped) << "expected a fatal stop";
    std::vector<std::string> l = con.lines();
    if (stopped && l.size() >= 3) {
        EXPECT_EQ(l[l.size() - 2], " Stopped on error");
        l.resize(l.size() - 3);
    }
    return l;
}

inline bool contains_line(const std::vector<std::string>& lines, const std::string& l) {
    for (const auto& x : lines)
        if (x == l) return true;
    return false;
}

inline common::fio::RecordSource lines_source(std::vector<std::string> lines) {
    return common::fio::RecordSource::fromLines(std::move(lines), "mem.tem");
}

}  // namespace pelgrin::tem_file::testing
