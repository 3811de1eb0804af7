/*
 * Checks the one-based, column-major array types and the fatal-stop routine. Array1 and Array2
 * index from 1 and store element (i,j) at offset (i-1)+n1*(j-1). Resizing builds the array again,
 * and release frees its storage. fatalStop writes its console lines, then its log lines, and
 * throws FatalStop. It waits for a line of input only when asked to and the context reports a
 * terminal.
 */
#include <gtest/gtest.h>

#include "common/arrays.hpp"
#include "common/io_context.hpp"

using common::Array2;

TEST(Arrays, ColumnMajorStorage) {
    Array2<int> a(3, 2);
    a(2, 2) = 7;
    // Element (2,2) of a 3x2 array sits at offset (2-1) + 3*(2-1) = 4.
    EXPECT_EQ(a.data()[(2 - 1) + 3 * (2 - 1)], 7);
}

TEST(FatalStop, WritesConsoleThenLogAndThrows) {
    common::StringSink con, log;
    common::IoContext ctx{con, log};
    EXPECT_THROW(common::fatalStop(ctx, {"a", "b"}, {"c"}, true), common::FatalStop);
    EXPECT_EQ(con.lines(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"c"}));
}

TEST(Arrays, OneBasedAndResizedWithRelease) {
    common::Array1<double> v(3, 1.5);
    v(1) = 2.0;
    v(3) = 4.0;
    EXPECT_EQ(v.data()[0], 2.0);
    EXPECT_EQ(v.data()[2], 4.0);
    v.resize(2);  // created again: old values gone
    EXPECT_EQ(v.size(), 2);
    EXPECT_EQ(v(1), 0.0);
    v.release();
    EXPECT_TRUE(v.empty());
    // release must free the buffer and not just clear it, so the capacity drops to zero.
    EXPECT_EQ(v.vec().capacity(), 0u);

    // (i,j) of an n1 x n2 array sits at (i-1) + n1*(j-1): a 3x3 matrix at i + 3(j-1) - 1.
    Array2<int> m(3, 4, -1);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 3; ++i) m(i, j) = 10 * i + j;
    // Offset k holds row k%3+1 and column k/3+1; for example k=7 is (2,3), which holds 23.
    for (int k = 0; k < 12; ++k) EXPECT_EQ(m.data()[k], 10 * (k % 3 + 1) + k / 3 + 1) << k;
    EXPECT_EQ(m.column(2)[0], m(1, 2));
    // The array is built again with the fill value, so m(2,2) reads 7 and not the old 22.
    m.resize(2, 2, 7);
    EXPECT_EQ(m.size1(), 2);
    EXPECT_EQ(m(2, 2), 7);
    m.release();
    EXPECT_EQ(m.size(), 0);
}

// The wait for Enter after a fatal message happens only when standard input is a terminal.
TEST(FatalStop, WaitsOnlyOnATerminal) {
    for (bool terminal : {false, true}) {
        common::StringSink con, log;
        int reads = 0;
        // The third argument says whether input is a terminal; the fourth reads one line, and here
        // it counts its calls and returns no line.
        common::IoContext ctx{con, log, [terminal] { return terminal; },
                              [&reads]() -> std::optional<std::string> {
                                  ++reads;
                                  return std::nullopt;
                              }};
        EXPECT_THROW(common::fatalStop(ctx, {"stop"}, {}, true), common::FatalStop);
        EXPECT_EQ(reads, terminal ? 1 : 0);
        // With the wait flag false, no read happens even on a terminal, so the count stays where
        // it was.
        EXPECT_THROW(common::fatalStop(ctx, {"stop"}, {}, false), common::FatalStop);
        EXPECT_EQ(reads, terminal ? 1 : 0);
    }
}
