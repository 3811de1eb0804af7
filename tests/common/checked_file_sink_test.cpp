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

// The log sink keeps a failed write (a full disk) instead of stopping, as worker threads write
// it: failed() holds until the next open, the close reports it, and a file that was written
// closes true.
TEST(FileSink, KeepsAFailedWriteUntilTheNextOpen) {
    const std::string path = ::testing::TempDir() + "file_sink_" + std::to_string(::getpid()) + ".txt";
    common::FileSink log;
    log.hold();
    log.line("held");
    ASSERT_TRUE(log.open(path));
    log.line("one");
    log.flush();
    EXPECT_FALSE(log.failed());
    EXPECT_TRUE(log.close());
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "held\none\n");

    if (::access("/dev/full", W_OK) == 0) {
        ASSERT_TRUE(log.open("/dev/full"));
        log.line("lost");
        EXPECT_FALSE(log.failed());  // still in the buffer
        log.flush();
        EXPECT_TRUE(log.failed());
        log.line("dropped");
        EXPECT_FALSE(log.close());
        EXPECT_TRUE(log.failed());
        EXPECT_EQ(log.path(), "/dev/full");
        // A failure found only by the close is kept as well.
        ASSERT_TRUE(log.open("/dev/full"));
        log.line("lost at the close");
        EXPECT_FALSE(log.close());
        EXPECT_TRUE(log.failed());
        // A fresh file starts without one.
        ASSERT_TRUE(log.open(path, true));
        EXPECT_FALSE(log.failed());
        log.line("two");
        EXPECT_TRUE(log.close());
    }
    std::remove(path.c_str());
}
