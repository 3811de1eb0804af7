#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "common/fortran_io/fio.hpp"

using namespace common::fio;

namespace {
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
// Named by process, so that test runs sharing a machine do not meet in one file.
std::string tempPath(const std::string& leaf) {
    return ::testing::TempDir() + "fio_" + std::to_string(::getpid()) + "_" + leaf;
}
void spit(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}
}  // namespace

// One fixed cell per record: column L and cell index K, 16 bytes in the file.
TEST(Unformatted, FixedCellRecordBytesAndReadBack) {
    const std::string p = tempPath("FIXED_CELL.LK");
    {
        auto f = UnformattedFile::open(p, UnformattedFile::Mode::Replace);
        ASSERT_TRUE(f.has_value());
        const int32_t a[2] = {5, 12}, b[2] = {-1, 70000};
        ASSERT_TRUE(f->writeInts(a));
        ASSERT_TRUE(f->writeInts(b));
        // Rewound and read back in the same run.
        f->rewind();
        int32_t lk[2] = {0, 0};
        ASSERT_EQ(f->readInts(lk), Ok);
        EXPECT_EQ(lk[0], 5);
        EXPECT_EQ(lk[1], 12);
        ASSERT_EQ(f->readInts(lk), Ok);
        EXPECT_EQ(lk[0], -1);
        EXPECT_EQ(lk[1], 70000);
        EXPECT_EQ(f->readInts(lk), End);
        f->close();
    }
    const std::string bytes = slurp(p);
    ASSERT_EQ(bytes.size(), 32u);
    const unsigned char want[16] = {0x08, 0, 0, 0, 0x05, 0, 0, 0, 0x0c, 0, 0, 0, 0x08, 0, 0, 0};
    EXPECT_EQ(bytes.substr(0, 16), std::string(reinterpret_cast<const char*>(want), 16));
    EXPECT_EQ(bytes.substr(16, 8), std::string("\x08\0\0\0\xff\xff\xff\xff", 8));

    // A file kept after the run opens for reading.
    auto r = UnformattedFile::open(p, UnformattedFile::Mode::Read);
    ASSERT_TRUE(r.has_value());
    std::vector<std::byte> payload;
    ASSERT_EQ(r->readRecord(payload), Ok);
    EXPECT_EQ(payload.size(), 8u);
    std::remove(p.c_str());
}

TEST(Unformatted, DamagedFilesAreErrorsNotCrashes) {
    const std::string p = tempPath("damaged.lk");
    const std::string good("\x08\0\0\0\x05\0\0\0\x0c\0\0\0\x08\0\0\0", 16);
    struct Case {
        std::string bytes;
        Status first;
    } cases[] = {
        {"", End},
        {good.substr(0, 2), BadValue},                         // cut in the leading count
        {good.substr(0, 10), BadValue},                        // cut in the payload
        {good.substr(0, 14), BadValue},                        // cut in the trailing count
        {good.substr(0, 12) + std::string("\x09\0\0\0", 4), BadValue},  // counts differ
        {std::string("\x04\0\0\0\x05\0\0\0\x04\0\0\0", 12), BadValue},  // shorter than two ints
        {std::string("\xff\xff\xff\x7f", 4), BadValue},        // a count past the end
    };
    for (const auto& c : cases) {
        spit(p, c.bytes);
        auto f = UnformattedFile::open(p, UnformattedFile::Mode::Read);
        ASSERT_TRUE(f.has_value());
        int32_t lk[2] = {0, 0};
        EXPECT_EQ(f->readInts(lk), c.first) << c.bytes.size();
    }
    EXPECT_FALSE(UnformattedFile::open(::testing::TempDir() + "no/such/dir/x", UnformattedFile::Mode::Read));
    std::remove(p.c_str());
}

// Restart empties the file, so that it holds only what was written since; a failed
// buffered write shows in flush().
TEST(Unformatted, RestartEmptiesAndFlushReportsFailedWrites) {
    const std::string p = tempPath("restart.lk");
    {
        auto f = UnformattedFile::open(p, UnformattedFile::Mode::Replace);
        ASSERT_TRUE(f.has_value());
        const int32_t a[2] = {1, 2}, b[2] = {3, 4};
        ASSERT_TRUE(f->writeInts(a));
        ASSERT_TRUE(f->writeInts(a));
        ASSERT_TRUE(f->restart());
        ASSERT_TRUE(f->writeInts(b));
        ASSERT_TRUE(f->flush());
        EXPECT_EQ(slurp(p), std::string("\x08\0\0\0\x03\0\0\0\x04\0\0\0\x08\0\0\0", 16));
        f->rewind();
        int32_t lk[2] = {0, 0};
        ASSERT_EQ(f->readInts(lk), Ok);
        EXPECT_EQ(lk[0], 3);
        EXPECT_EQ(f->readInts(lk), End);
    }
    std::remove(p.c_str());
    if (auto full = UnformattedFile::open("/dev/full", UnformattedFile::Mode::Replace)) {
        const int32_t a[2] = {1, 2};
        full->writeInts(a);
        EXPECT_FALSE(full->flush());
    }
    // The close writes what is still buffered: a failure there is reported too.
    if (auto full = UnformattedFile::open("/dev/full", UnformattedFile::Mode::Replace)) {
        const int32_t a[2] = {1, 2};
        full->writeInts(a);
        EXPECT_FALSE(full->close());
    }
}
