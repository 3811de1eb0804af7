#include <gtest/gtest.h>

#include "common/arrays.hpp"
#include "common/io_context.hpp"

using common::Array2;

TEST(Arrays, ColumnMajorStorage) {
    Array2<int> a(3, 2);
    a(2, 2) = 7;
    EXPECT_EQ(a.data()[(2 - 1) + 3 * (2 - 1)], 7);
}

TEST(FatalStop, WritesConsoleThenLogAndThrows) {
    common::StringSink con, log;
    common::IoContext ctx{con, log};
    EXPECT_THROW(common::fatalStop(ctx, {"a", "b"}, {"c"}, true), common::FatalStop);
    EXPECT_EQ(con.lines(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"c"}));
}
