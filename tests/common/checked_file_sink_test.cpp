#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "common/io_context.hpp"

// A full disk is reported at the latest by the close, never taken as success.
TEST(CheckedFileSink, WritesAndReportsAFullDisk) {
    const std::string path = ::testing::TempDir() + "checked_" + std::to_string(::getpid()) + ".txt";
    common::CheckedFileSink out;
    ASSERT_TRUE(out.open(path));
    out.line("one");
    out.write("two\nthree\n");
    EXPECT_TRUE(out.close());
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "one\ntwo\nthree\n");
    std::remove(path.c_str());

    common::CheckedFileSink full;
    ASSERT_TRUE(full.open("/dev/full"));
    full.line(std::string(100000, 'x'));
    EXPECT_FALSE(full.close());
    EXPECT_TRUE(full.failed());
    EXPECT_FALSE(full.open(::testing::TempDir() + "no_such_folder_" + std::to_string(::getpid()) + "/x.txt"));
}
