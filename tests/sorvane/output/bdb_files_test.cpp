// BDB headers and records: the bytes of a written header read by an independent decoder,
// the header reader on a file of our own, the record reader, and the height-corrected file.
#include <cstring>

#include "../support/sorvane_support.hpp"
#include "sorvane/output/bdb_files.hpp"

using namespace sorvane_test;
using namespace sorvane::output;

namespace {

// An independent reading of a header: little-endian integers assembled by hand.
struct DecodedHeader {
    // The first three counts are read as signed 16-bit values and the record count as a signed
    // 32-bit value, so a byte pattern past the positive range shows up as a negative number rather
    // than a large one.
    int nfields, nhdrblk, reserved;
    long nrec;
    std::string bars;
    std::vector<std::string> names, slashes;
    bool zeroPadding;
};

// Layout read here: bytes 0–9 hold the four counts, bytes 10–19 the bars, then one 30-byte entry
// per field (a 12-byte name and 18 slashes) starting at byte 20.
DecodedHeader decode(const std::string& b) {
    auto u8 = [&](std::size_t i) { return unsigned(static_cast<unsigned char>(b[i])); };
    DecodedHeader h;
    // The low byte is ORed with the high byte shifted by 8, and the result is narrowed to int16_t,
    // so 0xFF 0xFF reads as -1.
    h.nfields = int(int16_t(u8(0) | u8(1) << 8));
    h.nhdrblk = int(int16_t(u8(2) | u8(3) << 8));
    h.reserved = int(int16_t(u8(4) | u8(5) << 8));
    h.nrec = long(int32_t(u8(6) | u8(7) << 8 | u8(8) << 16 | u8(9) << 24));
    h.bars = b.substr(10, 10);
    for (int i = 0; i < h.nfields; ++i) {
        h.names.push_back(b.substr(20 + 30 * std::size_t(i), 12));
        h.slashes.push_back(b.substr(32 + 30 * std::size_t(i), 18));
    }
    h.zeroPadding = true;
    // Every byte after the last field entry must be NUL up to the end of the buffer; a header with
    // no padding leaves this true.
    for (std::size_t i = 20 + 30 * std::size_t(h.nfields); i < b.size(); ++i) h.zeroPadding = h.zeroPadding && b[i] == '\0';
    return h;
}

}  // namespace

TEST(BdbFiles, HeaderBytes) {
    struct Case {
        int channels, fields, used, blocks;
    } cases[] = {{30, 34, 1040, 1}, {131, 135, 4070, 1}, {132, 136, 4100, 2}, {150, 154, 4640, 2}};
    for (const auto& c : cases) {
        Console con;
        std::string bytes;
        BDB_COLUMNS names;
        WRITEHEADERBDB(con.ctx, bytes, 11, 40, c.channels, 0, false, names);
        // The header is always padded to whole 4096-byte blocks.
        ASSERT_EQ(bytes.size(), std::size_t(4096 * c.blocks)) << c.channels;
        const DecodedHeader h = decode(bytes);
        EXPECT_EQ(h.nfields, c.fields);
        EXPECT_EQ(h.nhdrblk, c.blocks);
        EXPECT_EQ(h.reserved, 0);
        EXPECT_EQ(h.nrec, 0);
        EXPECT_EQ(h.bars, "||||||||||");
        EXPECT_EQ(h.names[0], "LINE        ");
        EXPECT_EQ(h.names[3], "ALT0        ");
        // Channel columns start at index 4 after LINE and the others up to ALT0, so index 10 holds
        // the seventh channel.
        EXPECT_EQ(h.names[4 + 6], "CH_0007     ");
        char last[16];
        // For 150 channels this gives "CH_0150" padded with five spaces to the 12-byte name width.
        std::snprintf(last, sizeof last, "CH_%04d     ", c.channels);
        EXPECT_EQ(h.names.back(), last);
        EXPECT_EQ(h.slashes[5], std::string(18, '/'));
        EXPECT_TRUE(h.zeroPadding);
        const Lines out = con.lines();
        EXPECT_EQ(out[1], " BDB OUTPUT for height corrected (HC) data was selected.");
        EXPECT_EQ(out[4], " HC BDB OUT Bytes in Header Used   =        " + std::to_string(c.used));
        EXPECT_EQ(out[12], " HC BDB OUT column for CH1   is CH_0001     ");
        EXPECT_EQ(out[13], std::string(" HC BDB OUT column for CHn   is ") + last);
    }
    EXPECT_EQ(header_blocks(34), 1);
    EXPECT_EQ(header_blocks(135), 1);
    EXPECT_EQ(header_blocks(136), 2);
}

// The reader on a file written here: header with NHDRBLK 0 (one block), two records, the
// column-headers file, the dump; then the writer takes the input's channel names from it.
TEST(BdbFiles, ReadHeaderAndRecords) {
    WorkFolder work("bdbread");
    std::string b;
    // The header is built by hand: 5 fields, 0 header blocks, 0 reserved, 2 records.
    put_int16(b, 5);
    put_int16(b, 0);
    put_int16(b, 0);
    put_int32(b, 2);
    b += "||||||||||";
    for (const char* n : {"LINE", "EAST", "NORTH", "dBz_ch1", "dBz_ch2"}) {
        std::string name = n;
        name.resize(12, ' ');
        b += name + std::string(18, '/');
    }
    // Padding to one block makes the records begin at byte 4096.
    b.resize(4096, '\0');
    // The records hold a value near the single-precision maximum and a negative value, to check
    // that floats read back bit-for-bit.
    const float rec[2][5] = {{10, 500.5f, 7000.25f, 1.5e-3f, -2.0f}, {10, 501.5f, 7001.25f, 3.0e38f, 0.0f}};
    for (const auto& r : rec)
        for (float v : r) put_float32(b, v);
    {
        std::FILE* f = std::fopen("in.bdb", "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    BDB_INPUT in;
    in.f = std::fopen("in.bdb", "rb");
    Console con;
    BDB_COLUMNS names;
    int16_t NFIELDS = 0;
    int32_t NBDBREC = 0;
    BDB_COLUMN_NUMBERS cols;
    // Column numbers are 1-based: LINE is 1, the X value is 2, and the data channels are 4 to 5.
    cols.ILINE = 1;
    cols.IX = 2;
    cols.IDATI = 4;
    cols.IDATF = 5;
    ASSERT_TRUE(READHEADERBDB(con.ctx, in, NFIELDS, NBDBREC, -99, cols, names));
    EXPECT_EQ(NFIELDS, 5);
    EXPECT_EQ(NBDBREC, 2);
    EXPECT_EQ(names.COLUMNNAME[2], "NORTH       ");
    const Lines c = con.lines();
    EXPECT_TRUE(contains(c, " Bytes in Header Total  =        4096"));
    EXPECT_TRUE(contains(c, " BDB column for CH1    :dBz_ch1     "));
    std::vector<float> v;
    int IEOF = 0;
    for (const auto& r : rec) {
        READDATABDB(in, NFIELDS, v, IEOF, -99, names);
        ASSERT_EQ(IEOF, 0);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(v[std::size_t(i)], r[i]);
    }
    // A third read after both records reports end of file as IEOF -1.
    READDATABDB(in, NFIELDS, v, IEOF, -99, names);
    EXPECT_EQ(IEOF, -1);
    // The dump stream is closed here so its text is flushed before the CSV is read back.
    names.DUMP.close();
    const Lines headers = read_file("Quelvin_BDB_column_headers.txt");
    ASSERT_EQ(headers.size(), 5u);
    // Each line holds the column number right-aligned in six characters, then " = ", then the
    // 12-byte name starting at offset 9.
    EXPECT_EQ(headers[3], "     4 = dBz_ch1     ");
    EXPECT_EQ(headers[3].substr(9, 12), "dBz_ch1     ");
    const Lines dump = read_file("Quelvin_BDB_ascii_data.csv");
    // The CSV holds one row of names followed by one row per record.
    ASSERT_EQ(dump.size(), 3u);
    EXPECT_EQ(dump[0].substr(0, 13), "LINE        ,");

    std::string out;
    WRITEHEADERBDB(con.ctx, out, 4, 5, 2, 0, true, names);
    const DecodedHeader h = decode(out);
    EXPECT_EQ(h.names[4], "dBz_ch1     ");
    EXPECT_EQ(h.names[5], "dBz_ch2     ");
}

TEST(BdbFiles, HeightCorrectedFile) {
    TempFolder dir("bdbhc");
    Console con;
    // With no records, the file is just the one-block header for 30 channels.
    write_height_corrected(con.ctx, dir / "survey", 11, 40, 30, {dir / "survey.final.par"});
    EXPECT_EQ(fs::file_size(dir.path() / "survey_height_corrected.bdb"), 4096u);
    // An input of that name is never written over.
    write_file(dir.path() / "x_height_corrected.bdb", {"input"});
    Console refused;
    // The target path is in the list of inputs, so the write stops before opening it.
    EXPECT_THROW(write_height_corrected(refused.ctx, dir / "x", 11, 40, 30, {dir / "x_height_corrected.bdb"}),
                 common::FatalStop);
    EXPECT_EQ(read_file(dir.path() / "x_height_corrected.bdb"), Lines{"input"});
    EXPECT_EQ(refused.lines()[0],
              " Error: could not write the height-corrected output file: " + dir / "x_height_corrected.bdb");
    EXPECT_EQ(refused.lines()[1], " That file is an input of this run: " + dir / "x_height_corrected.bdb");
}
