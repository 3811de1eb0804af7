/*
 * Reads and writes BDB binary files. The header is little-endian: NFIELDS and NHDRBLK as int16,
 * two bytes that are not read, and NBDBREC as int32. Padding brings the fixed part to 20 bytes,
 * and 30-byte field descriptors follow, the whole filled out to whole 4096-byte blocks. Each
 * record after that is NFIELDS float32 values. READHEADERBDB must run before READDATABDB, since it
 * leaves the file at the first record and writes the column-headers text file that WRITEHEADERBDB
 * rereads when the input was BDB. write_height_corrected writes only a header, with zero records.
 */
#include "sorvane/output/bdb_files.hpp"

#include <bit>

#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/free_form.hpp"
#include "common/text/console_lines.hpp"
#include "common/text/file_names.hpp"
#include "sorvane/output/input_clash.hpp"

namespace sorvane::output {

using common::fio::freeLine;

// The low byte goes first whatever the host byte order, so files match across platforms.
void put_int16(std::string& out, int16_t v) {
    const auto u = uint16_t(v);
    out += char(u & 0xff);
    out += char(u >> 8);
}

void put_int32(std::string& out, int32_t v) {
    const auto u = uint32_t(v);
    for (int b = 0; b < 4; ++b) out += char((u >> (8 * b)) & 0xff);
}

// The float's bit pattern goes through put_int32, so it is stored little-endian too.
void put_float32(std::string& out, float v) { put_int32(out, std::bit_cast<int32_t>(v)); }

// Going through uint16_t keeps two's complement, so the bytes 0xFF 0xFF give -1.
int16_t get_int16(const unsigned char* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

int32_t get_int32(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

float get_float32(const unsigned char* p) { return std::bit_cast<float>(get_int32(p)); }

// This equals the ceiling of (30*NFIELDS+20)/4096. For example, 135 fields need 4070 bytes and
// take 1 block, while 136 fields need 4100 bytes and take 2.
int header_blocks(int NFIELDS) { return (30 * NFIELDS + 19) / 4096 + 1; }

namespace {

std::string name12(std::string s) {
    s.resize(12, ' ');
    return s;
}

// A short read counts as failure, whether it comes from end of file or from an error.
bool read_bytes(BDB_INPUT& in, unsigned char* buf, std::size_t n) { return std::fread(buf, 1, n, in.f) == n; }

}  // namespace

bool READHEADERBDB(common::IoContext& ctx, BDB_INPUT& in, int16_t& NFIELDS, int32_t& NBDBREC, int IDUMP,
                   const BDB_COLUMN_NUMBERS& cols, BDB_COLUMNS& names) {
    unsigned char head[20];
    std::rewind(in.f);
    if (!read_bytes(in, head, 10)) return false;
    NFIELDS = get_int16(head);
    int NHDRBLK = get_int16(head + 2);
    NBDBREC = get_int32(head + 6);
    std::rewind(in.f);
    common::text::sayAll(ctx, {"", "BDB file header information ;"});
    ctx.console.line(freeLine("Number of Fields       =", NFIELDS));
    ctx.console.line(freeLine("Number of Data Records =", NBDBREC));

    // A negative NFIELDS is refused before anything is allocated. The 20-byte reread from the
    // start puts the file at the first descriptor.
    if (NFIELDS < 0 || !read_bytes(in, head, 20)) return false;
    names.COLUMNNAME.assign(std::size_t(NFIELDS), std::string(12, ' '));
    for (int i = 0; i < NFIELDS; ++i) {
        unsigned char field[30];
        if (!read_bytes(in, field, 30)) return false;
        // Only the first 12 bytes of each 30-byte descriptor are kept as the name.
        names.COLUMNNAME[std::size_t(i)] = std::string(reinterpret_cast<const char*>(field), 12);
    }
    names.HEADERS = common::fio::RecordSource::openForWrite("Quelvin_BDB_column_headers.txt",
                                                             common::fio::RecordSource::Mode::Replace);
    if (names.HEADERS) {
        // Each line is one blank, a five-wide index and " = ", so the name occupies characters 10
        // to 21; WRITEHEADERBDB relies on this position.
        for (int i = 1; i <= NFIELDS; ++i)
            names.HEADERS->write(common::fio::formatLine("(1X,I5,A,A12)", i, " = ", names.COLUMNNAME[std::size_t(i - 1)]));
        names.HEADERS->flush();
    }
    // With IDUMP -99, a CSV dump is opened, and its first line lists the column names, each
    // followed by a comma.
    if (IDUMP == -99 && names.DUMP.open("Quelvin_BDB_ascii_data.csv")) {
        std::string line;
        for (const auto& n : names.COLUMNNAME) line += n + ",";
        names.DUMP.line(line);
    }
    // A block count of zero in the file is treated as one block.
    if (NHDRBLK == 0) NHDRBLK = 1;
    ctx.console.line(freeLine("Bytes in Header Used   =", 30 * int(NFIELDS) + 20));
    ctx.console.line(freeLine("Bytes in Header Total  =", 4096 * NHDRBLK));
    ctx.console.line("");
    // The rest of the header is padding.
    if (std::fseek(in.f, 4096L * NHDRBLK, SEEK_SET) != 0) return false;

    common::text::sayAll(ctx, {"Your parameter file has defined these BDB file columns;", "(undefined columns are not listed)"});
    const struct {
        int column;
        const char* label;
    } listed[] = {{cols.ILINE, "BDB column for LINE   :"}, {cols.IX, "BDB column for X      :"},
                  {cols.IY, "BDB column for Y      :"},    {cols.IALT, "BDB column for ALT    :"},
                  {cols.IDATI, "BDB column for CH1    :"}, {cols.IDATF, "BDB column for CHn    :"},
                  {cols.ITXRL, "BDB column for ITXRL  :"}, {cols.IOFFX, "BDB column for IOFFX  :"},
                  {cols.IOFFZ, "BDB column for IOFFZ  :"}, {cols.ITXCRNT, "BDB column for ITxCrnt:"}};
    for (const auto& l : listed) {
        // Columns set to 0 are skipped; a column outside 1..NFIELDS is listed with a blank name.
        if (l.column == 0) continue;
        const std::string name = l.column >= 1 && l.column <= NFIELDS ? names.COLUMNNAME[std::size_t(l.column - 1)]
                                                                       : std::string(12, ' ');
        ctx.console.line(freeLine(l.label, name));
    }
    ctx.console.line("");
    return true;
}

void READDATABDB(BDB_INPUT& in, int NFIELDS, std::vector<float>& DATAVALUE, int& IEOF, int IDUMP, BDB_COLUMNS& names) {
    IEOF = 0;
    // Each call reads one record of 4*NFIELDS bytes. On a short read IEOF is -1 and DATAVALUE
    // keeps its earlier contents. An NFIELDS of 0 or less reads nothing and leaves IEOF at 0.
    DATAVALUE.resize(std::size_t(std::max(NFIELDS, 0)));
    std::vector<unsigned char> buf(std::size_t(4 * std::max(NFIELDS, 0)));
    if (!read_bytes(in, buf.data(), buf.size())) {
        IEOF = -1;
        return;
    }
    std::string line;
    for (int i = 0; i < NFIELDS; ++i) {
        DATAVALUE[std::size_t(i)] = get_float32(buf.data() + 4 * i);
        // substr(1) drops the leading blank of the free-form number, and each value is followed by
        // " ,".
        if (IDUMP == -99) line += (line.empty() ? "" : " ") + freeLine(DATAVALUE[std::size_t(i)]).substr(1) + " ,";
    }
    if (IDUMP == -99) names.DUMP.line(" " + line);
}

void WRITEHEADERBDB(common::IoContext& ctx, std::string& out, int IDATI, int /*IDATF*/, int NCHNL, int32_t NBDBREC,
                    bool BDBINPUT, BDB_COLUMNS& names) {
    // Four fixed columns come first, then NCHNL channel columns.
    names.COLUMNNAME.assign(std::size_t(NCHNL + 4), std::string(12, ' '));
    names.COLUMNNAME[0] = name12("LINE");
    names.COLUMNNAME[1] = name12("X");
    names.COLUMNNAME[2] = name12("Y");
    names.COLUMNNAME[3] = name12("ALT0");
    if (BDBINPUT && names.HEADERS) {
        // Characters 10 to 21 of the input's column-headers lines, from field IDATI on.
        names.HEADERS->rewind();
        std::string rec;
        // Skipping IDATI-1 lines reaches the line of the first channel field; padding each line to
        // 80 characters makes substr(9, 12) safe on short lines.
        names.HEADERS->skip(IDATI - 1);
        for (int i = 1; i <= NCHNL; ++i) {
            rec.clear();
            names.HEADERS->read(rec);
            rec.resize(80, ' ');
            names.COLUMNNAME[std::size_t(i + 3)] = rec.substr(9, 12);
        }
    } else {
        for (int i = 1; i <= NCHNL; ++i)
            names.COLUMNNAME[std::size_t(i + 3)] = name12(common::fio::formatLine("(A,I4.4)", "CH_", i));
    }
    const int NFIELDS = NCHNL + 4;
    const int NHDRBLK = header_blocks(NFIELDS);
    put_int16(out, int16_t(NFIELDS));
    put_int16(out, int16_t(NHDRBLK));
    put_int16(out, 0);
    put_int32(out, NBDBREC);
    // Ten bars fill bytes 10 to 19, so the descriptors start at byte 20, as READHEADERBDB expects.
    out += "||||||||||";
    for (const auto& n : names.COLUMNNAME) out += n + "//////////////////";
    // Zero bytes pad to whole blocks. For example, NCHNL 20 gives 24 fields, 740 bytes used, and
    // 3356 zeros of padding.
    out.append(std::size_t(4096 * NHDRBLK - (30 * NFIELDS + 20)), '\0');

    common::text::sayAll(ctx, {"", "BDB OUTPUT for height corrected (HC) data was selected."});
    ctx.console.line(freeLine("HC BDB OUT Number of fields       =", NFIELDS));
    ctx.console.line(freeLine("HC BDB OUT Number of Data Records =", NBDBREC));
    ctx.console.line(freeLine("HC BDB OUT Bytes in Header Used   =", 30 * NFIELDS + 20));
    ctx.console.line(freeLine("HC BDB OUT Bytes in Header Total  =", 4096 * NHDRBLK));
    ctx.console.line("");
    common::text::say(ctx, "BDB OUTPUT column names are;");
    const char* const labels[6] = {"HC BDB OUT column for LINE  is ", "HC BDB OUT column for X     is ",
                                   "HC BDB OUT column for Y     is ", "HC BDB OUT column for ALT0  is ",
                                   "HC BDB OUT column for CH1   is ", "HC BDB OUT column for CHn   is "};
    // Index 4 is the first channel and NCHNL+3 the last.
    const std::size_t which[6] = {0, 1, 2, 3, 4, std::size_t(NCHNL + 3)};
    for (int k = 0; k < 6; ++k) ctx.console.line(freeLine(labels[k], names.COLUMNNAME[which[k]]));
    ctx.console.line("");
}

void write_height_corrected(common::IoContext& ctx, const std::string& stem, int IDATI, int IDATF, int NCHNL,
                            const std::vector<std::string>& inputs) {
    common::PublishedFileSink out;
    write_height_corrected(ctx, stem, IDATI, IDATF, NCHNL, inputs, out);
    // The file is published only after the whole header has been written; a failed publish stops
    // the run.
    if (!out.publish()) stop_unpublished(ctx, std::string(HEIGHT_CORRECTED_REFUSAL) + height_corrected_file_name(stem), out);
}

void stop_height_corrected(common::IoContext& ctx, const std::string& name) {
    common::text::stopWith(ctx, {std::string(HEIGHT_CORRECTED_REFUSAL) + name, "Sorvane stopped!", ""});
}

void write_height_corrected(common::IoContext& ctx, const std::string& stem, int IDATI, int IDATF, int NCHNL,
                            const std::vector<std::string>& inputs, common::PublishedFileSink& out) {
    const std::string name = height_corrected_file_name(stem);
    auto fail = [&] { stop_height_corrected(ctx, name); };
    // The clash is refused before opening, so an input of the same name is never overwritten. The
    // header has NBDBREC 0 and BDBINPUT false, so channel names always take the CH_ form.
    refuse_clash(ctx, HEIGHT_CORRECTED_REFUSAL, name, inputs);
    if (!out.open(common::published_file(name))) stop_height_corrected(ctx, out.file().written());
    std::string bytes;
    BDB_COLUMNS names;
    WRITEHEADERBDB(ctx, bytes, IDATI, IDATF, NCHNL, 0, false, names);
    out.write(bytes);
    if (!out.close()) fail();
}

}  // namespace sorvane::output
