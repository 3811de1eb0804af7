#pragma once
// BDB binary files: a header naming the fields (little-endian int16 NFIELDS, int16 NHDRBLK
// (blocks of 4096 bytes; a reader takes 0 as 1), int16 0, int32 NBDBREC, ten "|", then per
// field a 12-character name and eighteen "/", zero bytes to the end of the header) and
// records of NFIELDS little-endian float32 values. Written and read byte by byte, never in
// host order.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "common/published_file.hpp"

namespace sorvane::output {

// Little-endian packing.
void put_int16(std::string& out, int16_t v);
void put_int32(std::string& out, int32_t v);
void put_float32(std::string& out, float v);
int16_t get_int16(const unsigned char* p);
int32_t get_int32(const unsigned char* p);
float get_float32(const unsigned char* p);

// Blocks of 4096 bytes that hold a header of NFIELDS fields.
int header_blocks(int NFIELDS);

// The field names shared by the header reader and writer, and the text files of the
// reader (unit 98: one line per field; unit 99: the comma-separated dump).
struct BDB_COLUMNS {
    std::vector<std::string> COLUMNNAME;                 // index 0 = field 1; 12 characters each
    std::optional<common::fio::RecordSource> HEADERS;    // Quelvin_BDB_column_headers.txt
    common::FileSink DUMP;                               // Quelvin_BDB_ascii_data.csv
};

// A binary file open for reading from its start.
struct BDB_INPUT {
    std::FILE* f = nullptr;
    ~BDB_INPUT() {
        if (f) std::fclose(f);
    }
};

// The column numbers of the parameter file that the header report names.
struct BDB_COLUMN_NUMBERS {
    int ILINE = 0, IX = 0, IY = 0, IALT = 0, IDATI = 0, IDATF = 0, ITXRL = 0, IOFFX = 0, IOFFZ = 0, ITXCRNT = 0;
};

// Reads and reports the header of in, lists its fields in the column-headers file (and
// starts the dump with IDUMP -99), and leaves in at the first data record. false when the
// file is shorter than its header.
bool READHEADERBDB(common::IoContext& ctx, BDB_INPUT& in, int16_t& NFIELDS, int32_t& NBDBREC, int IDUMP,
                   const BDB_COLUMN_NUMBERS& cols, BDB_COLUMNS& names);

// The next record into DATAVALUE(1..NFIELDS); IEOF -1 at the end of the file, else 0.
void READDATABDB(BDB_INPUT& in, int NFIELDS, std::vector<float>& DATAVALUE, int& IEOF, int IDUMP, BDB_COLUMNS& names);

// The header of the height-corrected output (fields LINE, X, Y, ALT0 and one per channel:
// "CH_nnnn", or with BDBINPUT the input's channel names from the column-headers file from
// field IDATI on), appended to out, and its report on the console.
void WRITEHEADERBDB(common::IoContext& ctx, std::string& out, int IDATI, int IDATF, int NCHNL, int32_t NBDBREC,
                    bool BDBINPUT, BDB_COLUMNS& names);

// The end step of the height-correction option: <stem>_height_corrected.bdb (stem: the
// parameter-file name up to its first ".") written in one piece, header only (no station
// record is defined, so NBDBREC is 0), with the header report on the console. A name that
// is one of inputs, or a file that cannot be written, stops the run naming it.
// The file is written under its working file into out, which the caller publishes once the
// run's results are whole; the form without out publishes it at once.
void write_height_corrected(common::IoContext& ctx, const std::string& stem, int IDATI, int IDATF, int NCHNL,
                            const std::vector<std::string>& inputs, common::PublishedFileSink& out);
void write_height_corrected(common::IoContext& ctx, const std::string& stem, int IDATI, int IDATF, int NCHNL,
                            const std::vector<std::string>& inputs);

// The stop for a height-corrected file that cannot be written, naming it.
[[noreturn]] void stop_height_corrected(common::IoContext& ctx, const std::string& name);

}  // namespace sorvane::output
