#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fortran_io/fio.hpp"

using namespace common::fio;

namespace {

// Named by process, so that test runs sharing a machine do not meet in one file.
std::string tempPath(const std::string& leaf) {
    return ::testing::TempDir() + "fio_" + std::to_string(::getpid()) + "_" + leaf;
}
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
void spit(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

}  // namespace

TEST(RecordSource, SplitsAtLfAndStripsCr) {
    struct Case {
        std::string text;
        std::vector<std::string> records;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"x\ry\r", {"x\ry"}},
        {"one long record with no fixed length " + std::string(300, 'z') + "\n",
         {"one long record with no fixed length " + std::string(300, 'z')}},
    };
    for (const auto& c : cases) {
        auto src = RecordSource::fromText(c.text);
        std::vector<std::string> got;
        std::string r;
        while (src.read(r) == Ok) got.push_back(r);
        EXPECT_EQ(got, c.records) << c.text;
        EXPECT_EQ(src.recordCount(), int(c.records.size()));
    }
}

// The worked sequence of positioning, end-of-file state and conversion errors.
TEST(RecordSource, EndOfFileBackspaceAndConsumedRecords) {
    auto src = RecordSource::fromLines({"1 2", "3 4 5", "L1 1 2", "last"});
    int a = 0, b = 0, c = 0, d = 0;
    std::string r;
    EXPECT_EQ(listRead(src, a, b, c), Ok);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(src.cursor(), 3);  // after the last record touched
    src.backspace();
    ASSERT_EQ(src.read(r), Ok);
    EXPECT_EQ(r, "3 4 5");
    EXPECT_EQ(listRead(src, a, b), BadValue);
    EXPECT_EQ(src.cursor(), 4);  // the bad record is consumed
    ASSERT_EQ(src.read(r), Ok);
    EXPECT_EQ(r, "last");
    EXPECT_EQ(src.read(r), End);
    EXPECT_TRUE(src.atEndFlag());
    EXPECT_EQ(src.read(r), AfterEnd);  // reading in the end-of-file state
    src.backspace();
    EXPECT_EQ(src.read(r), End);  // the backspace only cleared the flag
    src.backspace(2);
    ASSERT_EQ(src.read(r), Ok);
    EXPECT_EQ(r, "last");

    src.rewind();
    a = b = c = d = 0;
    double x = -1, y = -1;
    EXPECT_EQ(listRead(src, a, b, c, d, x, y), BadValue);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(d, 4);
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(y, -1.0);
    EXPECT_EQ(src.cursor(), 4);
    EXPECT_EQ(src.lastRecordNumber(), 3);
}

TEST(RecordSource, EmptyFileAndSkip) {
    auto empty = RecordSource::fromText("");
    std::string r;
    EXPECT_EQ(empty.read(r), End);
    empty.backspace();
    EXPECT_EQ(empty.read(r), End);

    auto src = RecordSource::fromLines({"a", "b", "c"});
    EXPECT_EQ(src.skip(2), Ok);
    ASSERT_EQ(src.read(r), Ok);
    EXPECT_EQ(r, "c");
    src.rewind();
    EXPECT_EQ(src.skip(4), End);
    EXPECT_TRUE(src.atEndFlag());
    src.rewind();
    src.backspace();  // nothing before record 1
    EXPECT_EQ(src.cursor(), 1);
    // A list read with no items takes one record.
    EXPECT_EQ(listRead(src), Ok);
    ASSERT_EQ(src.read(r), Ok);
    EXPECT_EQ(r, "b");
}

TEST(RecordSource, WriteEndsTheFileAfterIt) {
    auto src = RecordSource::fromLines({"old1", "old2", "old3"});
    std::string r;
    ASSERT_EQ(src.read(r), Ok);
    src.write("new2");
    EXPECT_EQ(src.text(), "old1\nnew2\n");
    EXPECT_EQ(src.read(r), End);
    src.rewind();
    int n = 0;
    while (src.read(r) == Ok) ++n;
    EXPECT_EQ(n, 2);

    // A last record without LF keeps its own record when one is written after it.
    auto tail = RecordSource::fromText("a\nb");
    tail.skip(2);
    tail.write("c");
    EXPECT_EQ(tail.text(), "a\nb\nc\n");
}

TEST(RecordSource, FileModesAndFlush) {
    const std::string p = tempPath("modes.txt");
    std::remove(p.c_str());
    EXPECT_FALSE(RecordSource::openOld(p).has_value());

    spit(p, "keep1\nkeep2\n");
    {
        // Unknown keeps the content while nothing is written.
        auto f = RecordSource::openForWrite(p, RecordSource::Mode::Unknown);
        ASSERT_TRUE(f.has_value());
    }
    EXPECT_EQ(slurp(p), "keep1\nkeep2\n");
    {
        auto f = RecordSource::openForWrite(p, RecordSource::Mode::Append);
        ASSERT_TRUE(f.has_value());
        f->write("more");
        ASSERT_TRUE(f->flush());
        EXPECT_EQ(slurp(p), "keep1\nkeep2\nmore\n");
        // The same object reads what it wrote after a rewind.
        f->rewind();
        std::string r;
        f->skip(2);
        ASSERT_EQ(f->read(r), Ok);
        EXPECT_EQ(r, "more");
        f->rewind();
        f->write("first");  // ends the file after record 1
    }  // written back when destroyed
    EXPECT_EQ(slurp(p), "first\n");
    {
        auto f = RecordSource::openForWrite(p, RecordSource::Mode::Replace);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(slurp(p), "");
        f->write("x");
        f->close();
    }
    EXPECT_EQ(slurp(p), "x\n");
    auto old = RecordSource::openOld(p);
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->name(), p);
    std::remove(p.c_str());
}

// A folder named where a file is expected cannot be opened in any mode (fopen would open
// it, and its reported size has no storage).
TEST(RecordSource, FolderIsNoFile) {
    const std::string d = tempPath("folder");
    ::rmdir(d.c_str());
    ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
    EXPECT_FALSE(RecordSource::openOld(d).has_value());
    EXPECT_FALSE(RecordSource::openForWrite(d, RecordSource::Mode::Unknown).has_value());
    EXPECT_FALSE(RecordSource::openForWrite(d, RecordSource::Mode::Append).has_value());
    ::rmdir(d.c_str());
}
