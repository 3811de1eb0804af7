#pragma once
// Test helpers: an in-memory console and a header keyword/value table from
// "KEY:VALUE" texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/io_context.hpp"

namespace pelgrin_test {

struct Console {
    common::StringSink out;
    common::NullSink log;
    common::IoContext ctx{out, log};
    std::vector<std::string> lines() const { return out.lines(); }
};

inline common::Array2<std::string> temvals(const std::vector<std::string>& pairs) {
    common::Array2<std::string> T(2, std::ptrdiff_t(pairs.size()));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto c = pairs[i].find(':');
        T(1, std::ptrdiff_t(i + 1)) = pairs[i].substr(0, c);
        T(2, std::ptrdiff_t(i + 1)) = c == std::string::npos ? "" : pairs[i].substr(c + 1);
    }
    return T;
}

// Runs f, which must take the fatal exit; returns the console lines.
inline std::vector<std::string> expectStop(const std::function<void(common::IoContext&)>& f) {
    Console con;
    EXPECT_THROW(f(con.ctx), common::FatalStop);
    return con.lines();
}

// The lines of an error block followed by the converter's fatal exit.
inline std::vector<std::string> withStop(std::vector<std::string> lines) {
    lines.insert(lines.end(), {"  ", " Stopped on error", "  "});
    return lines;
}

}  // namespace pelgrin_test
