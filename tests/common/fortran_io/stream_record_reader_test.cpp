/*
 * Tests that StreamRecordReader, which reads a file in chunks, splits, positions and reports
 * records exactly as RecordSource does over the whole text in memory. Each test writes a temporary
 * file, opens a reader on it with a chosen chunk size and steps it in lockstep with a RecordSource
 * built from the same text, comparing status, records and position. Further tests cover failed
 * opens, read errors with their stop message, and where writePrompt sends its text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <unistd.h>

#include "common/fortran_io/fio.hpp"

using namespace common::fio;

namespace {

// The process id keeps test runs that share a machine out of each other's files; TempDir already
// ends in a separator.
std::string tempPath(const std::string& leaf) {
    return ::testing::TempDir() + "stream_" + std::to_string(::getpid()) + "_" + leaf;
}
void spit(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// ctx is declared after out and log, so both sinks exist before ctx is built on them.
struct Console {
    common::StringSink out, log;
    common::IoContext ctx{out, log};
};

// Cover an empty file, a lone LF, a last record without LF, CRLF endings, an empty record, bare
// CRs, only CRLFs, and a 50-byte record longer than any small chunk.
const std::string texts[] = {
    "",
    "\n",
    "a\nb",
    "a\r\nb\r\n",
    "a\n\nb\n",
    "x\ry\r",
    "\r\n\r\n",
    "short\n" + std::string(50, 'L') + "\nlast without LF",
};

}  // namespace

// Records as RecordSource splits them, for chunks smaller than a record, of one byte, and large.
TEST(StreamRecordReader, SameRecordsAsRecordSource) {
    Console con;
    // A chunk of 1 splits every record, and every CRLF, across reads.
    for (std::size_t chunk : {std::size_t(1), std::size_t(3), StreamRecordReader::defaultChunk}) {
        for (std::size_t t = 0; t < std::size(texts); ++t) {
            const std::string path = tempPath("split");
            spit(path, texts[t]);
            auto in = StreamRecordReader::open(path, con.ctx, chunk);
            ASSERT_TRUE(in);
            auto ref = RecordSource::fromText(texts[t]);
            std::string a, b;
            Status sa, sb;
            // Both sources stop together on their first non-Ok status, since each status is
            // asserted equal.
            do {
                sa = in->read(a);
                sb = ref.read(b);
                ASSERT_EQ(sa, sb) << "text " << t << " chunk " << chunk;
                if (sa == Ok) {
                    EXPECT_EQ(a, b);
                }
            } while (sa == Ok);
            // Reading again after the end must give AfterEnd, not End a second time.
            EXPECT_EQ(in->read(a), AfterEnd);
            std::remove(path.c_str());
        }
    }
}

// Random reads, backspaces of one or more records and rewinds give what RecordSource gives
// (records, status, cursor, flag and record number), also where a backspace reaches before
// the buffer and the file is read again from its start.
TEST(StreamRecordReader, PositioningMatchesRecordSource) {
    Console con;
    std::string text;
    // Every seventh record ends in CRLF, and "tail" has no line end, so there are 41 records.
    for (int i = 1; i <= 40; ++i) text += "record " + std::to_string(i) + (i % 7 == 0 ? "\r\n" : "\n");
    text += "tail";
    const std::string path = tempPath("moves");
    spit(path, text);
    std::mt19937 rng(12345);
    // A 4-byte chunk is shorter than any record, so backspaces often reach before the buffer.
    for (std::size_t chunk : {std::size_t(4), std::size_t(64), StreamRecordReader::defaultChunk}) {
        auto in = StreamRecordReader::open(path, con.ctx, chunk);
        ASSERT_TRUE(in);
        auto ref = RecordSource::fromText(text);
        for (int step = 0; step < 3000; ++step) {
            // With the fixed seed the same 3000 steps run each time: 0–5 read, 6–7 back one
            // record, 8 back 1 to 5, 9 rewind.
            const int op = int(rng() % 10);
            if (op < 6) {
                std::string a, b;
                const Status sa = in->read(a), sb = ref.read(b);
                ASSERT_EQ(sa, sb) << "step " << step;
                if (sa == Ok) {
                    ASSERT_EQ(a, b);
                }
            } else if (op < 9) {
                const int n = op == 8 ? 1 + int(rng() % 5) : 1;
                in->backspace(n);
                ref.backspace(n);
            } else {
                in->rewind();
                ref.rewind();
            }
            ASSERT_EQ(in->cursor(), ref.cursor()) << "step " << step;
            ASSERT_EQ(in->atEndFlag(), ref.atEndFlag());
            ASSERT_EQ(in->lastRecordNumber(), ref.lastRecordNumber());
        }
    }
    std::remove(path.c_str());
}

TEST(StreamRecordReader, OpenFailsForMissingFileAndFolder) {
    Console con;
    EXPECT_FALSE(StreamRecordReader::open(tempPath("no_such_file"), con.ctx));
    // A folder opens at the system level but cannot be read as records, so open must fail.
    EXPECT_FALSE(StreamRecordReader::open(::testing::TempDir(), con.ctx));
}

// A read that fails is a stop naming the file, never the end of the file.
TEST(StreamRecordReader, ReadErrorStopsNamingTheFile) {
    Console con;
    auto in = StreamRecordReader::open("/proc/self/mem", con.ctx);  // reading offset 0 fails (EIO)
    ASSERT_TRUE(in);
    std::string r;
    EXPECT_THROW(in->read(r), common::FatalStop);
    const auto lines = con.out.lines();
    // The default stop writes two lines to out, the second naming the file, and nothing to log.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("/proc/self/mem"), std::string::npos);
    EXPECT_TRUE(con.log.lines().empty());

    // A program's own stop replaces the default one.
    std::vector<std::string> seen;
    // The handler receives the same lines the default stop printed; throwing from it is what ends
    // the read.
    in->onReadError([&](const std::vector<std::string>& l) {
        seen = l;
        throw common::FatalStop(1);
    });
    EXPECT_THROW(in->read(r), common::FatalStop);
    EXPECT_EQ(seen, lines);
}

TEST(IoContext, PromptWithoutAndWithItsOwnWriter) {
    Console con;
    common::writePrompt(con.ctx, " Input PARAM file [DATA.PAR] :");
    EXPECT_EQ(con.out.lines(), std::vector<std::string>{" Input PARAM file [DATA.PAR] :"});
    std::string typed;
    // Once prompt is set, writePrompt goes to it alone, so out keeps its single line.
    con.ctx.prompt = [&](std::string_view t) { typed += t; };
    common::writePrompt(con.ctx, "name? ");
    EXPECT_EQ(typed, "name? ");
    EXPECT_EQ(con.out.lines().size(), 1u);
}
