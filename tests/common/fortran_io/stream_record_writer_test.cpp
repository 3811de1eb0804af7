#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "common/fortran_io/fio.hpp"

using namespace common::fio;

namespace {

std::string tempPath(const std::string& leaf) {
    return ::testing::TempDir() + "writer_" + std::to_string(::getpid()) + "_" + leaf;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

// The file is replaced on opening, holds every record written up to a flush (so that it
// can be opened by name mid-way), reads back as the same records through both readers,
// and records longer than the buffer are written whole.
TEST(StreamRecordWriter, RecordsAndFlushes) {
    const std::string path = tempPath("w.txt");
    {
        std::ofstream old(path);
        old << "old content\nmore\n";
    }
    auto w = StreamRecordWriter::open(path, 8);
    ASSERT_TRUE(w);
    EXPECT_EQ(slurp(path), "");  // replaced, empty, from the open on
    const std::string longRecord(100, 'L');
    w->write("first");
    w->write("");
    w->write(longRecord);
    w->write("  trailing blanks kept  ");
    ASSERT_TRUE(w->flush());
    EXPECT_EQ(slurp(path), "first\n\n" + longRecord + "\n  trailing blanks kept  \n");
    w->write("last");
    EXPECT_EQ(w->recordCount(), 5);
    ASSERT_TRUE(w->close());
    EXPECT_FALSE(w->isOpen());
    w->write("after close");  // dropped
    auto src = RecordSource::openOld(path);
    ASSERT_TRUE(src);
    ASSERT_EQ(src->recordCount(), 5);
    std::string r;
    for (const std::string& want : {std::string("first"), std::string(), longRecord,
                                     std::string("  trailing blanks kept  "), std::string("last")}) {
        ASSERT_EQ(src->read(r), Ok);
        EXPECT_EQ(r, want);
    }
    ::unlink(path.c_str());
}

// A failed write is reported by flush and close with its errno, never taken as success.
TEST(StreamRecordWriter, WriteFailureIsReported) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    auto w = StreamRecordWriter::open("/dev/full", 4);
    ASSERT_TRUE(w);
    w->write("more than four bytes");
    errno = 0;
    EXPECT_FALSE(w->flush());
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(StreamRecordWriter::open(tempPath("no/such/folder.txt")));
}
