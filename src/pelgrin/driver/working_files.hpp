#pragma once
// The files the averaging stretch of a run keeps open, all in the working folder (the
// TEM file's folder): the input TEM file, the cleaned copy temp2.tem, the file of
// averaged readings temp3.tem and the list of line/station pairs.
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "common/fortran_io/record_source.hpp"
#include "common/fortran_io/stream_record_reader.hpp"
#include "common/fortran_io/stream_record_writer.hpp"
#include "common/io_context.hpp"
#include "common/published_file.hpp"
#include "pelgrin/driver/line_endpoints.hpp"

namespace pelgrin::driver {

inline constexpr const char* TEMP2_NAME = "temp2.tem";
inline constexpr const char* TEMP3_NAME = "temp3.tem";
inline constexpr const char* PAIRS_NAME = "temp_line_stn_pairs_at_input.txt";
inline constexpr const char* ENDPOINTS_NAME = "temp_line_endpoints.txt";
inline constexpr const char* PROXYLIST_NAME = "temp_proxystation_list.txt";
inline constexpr const char* LINE_REJECT_FLAGS_NAME = "temp_line_reject_flags.txt";
inline constexpr const char* LINE_STATIONS_COUNT_NAME = "temp_line_stations_count.txt";
// Every file the run writes in the working folder.
inline constexpr const char* WORKING_FILE_NAMES[] = {TEMP2_NAME,     TEMP3_NAME,     PAIRS_NAME,
                                                     ENDPOINTS_NAME, PROXYLIST_NAME, LINE_REJECT_FLAGS_NAME,
                                                     LINE_STATIONS_COUNT_NAME};

// The TEM file, read record by record and never held whole (it may be hundreds of
// megabytes); a read error stops the run naming the file.
struct TEM_INPUT {
    std::optional<common::fio::StreamRecordReader> reader;

    common::fio::Status read(std::string& record) { return reader->read(record); }
    common::fio::Status read(std::string_view& record) { return reader->read(record); }  // valid to the next read
    void backspace(int n = 1) { reader->backspace(n); }
    void rewind() { reader->rewind(); }
    int cursor() const { return reader->cursor(); }
    void close() { reader.reset(); }
};

struct WORKING_FILES {
    TEM_INPUT TEMIN;                        // the TEM file as given on the command line
    common::fio::StreamRecordWriter TEMP2;  // cleaned header and data rows (read back by the reader)
    common::fio::StreamRecordWriter TEMP3;  // header, column record and averaged rows
    std::optional<common::fio::StreamRecordWriter> PAIRS;  // only when the file has a station column
    std::vector<std::string> TEMP2HEADER;   // the header records of temp2.tem, copied into temp3.tem
    // The survey-line end points, gathered while the TEM file is read (its file is written
    // after the averaged readings).
    std::optional<line_endpoint_scan> ENDPOINTS;
};

// Appends one field of a working-file record: the item, then blanks up to 20
// characters; an item of 20 characters or more is written whole and followed by one
// blank, so items are never cut and never run together.
inline void append_working_field(std::string& out, std::string_view item) {
    out += item;
    out.append(item.size() < 20 ? 20 - item.size() : 1, ' ');
}

// Whether a slash record of the TEM file goes into the working files: only the
// channel-time records (those holding "/TIME") do. The header reader takes every other
// record of a working header for the title, the keyword group, the column names or a
// times record, so a plain comment record there would take one of their places when
// temp2.tem and temp3.tem are read back.
bool carried_slash_record(std::string_view rec);

// Stops the run, before anything is written, when a working file (named relative to the
// working folder), the moment data file OUTFILE or the file it is written under until it is
// complete (OUTPUT's working file) is the TEM file itself: the same file through folders,
// links or another spelling, or the same name once made absolute; or when that working file
// cannot be made (a folder stands at its name).
void refuse_writing_over_input(common::IoContext& ctx, const std::string& TEMFILE, const std::string& OUTFILE,
                               const common::PUBLISHED_FILE& OUTPUT = {});

// Opens a working file by name in the working folder, created or replaced. A failure
// stops the run with the working-file open block. The writer form streams the records to
// the file; the record-source form holds them until flushed.
common::fio::RecordSource open_working_file(common::IoContext& ctx, const std::string& name);
common::fio::StreamRecordWriter open_working_writer(common::IoContext& ctx, const std::string& name);

// Writes a record into temp2.tem as part of its header (kept for the copy into temp3.tem).
void write_temp2_header(WORKING_FILES& work, std::string_view record);

// The stop for a working file that cannot be opened (name and system error number).
[[noreturn]] void stop_working_file(common::IoContext& ctx, const std::string& name, int errorCode);

// Writes a working file to disk (and detaches it when closing). A failure stops the run
// with the working-file write block naming the file and the system error number. The
// console is flushed and checked here too (common::checkConsole), so that a console that
// cannot be written stops the run at the same points, its message left to the program's main.
void flush_working_file(common::IoContext& ctx, common::fio::RecordSource& file, const std::string& name,
                        bool close);
void flush_working_file(common::IoContext& ctx, common::fio::StreamRecordWriter& file, const std::string& name,
                        bool close);

}  // namespace pelgrin::driver
