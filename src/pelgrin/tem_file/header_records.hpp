#pragma once
// Header records of a TEM survey file: one logical record at a time (physical records
// joined by the continuation mark "&"), normalised, and the keyword/value table.
#include <optional>
#include <string>

#include "common/arrays.hpp"
#include "common/fortran_io/fio.hpp"
#include "common/io_context.hpp"

namespace pelgrin::tem_file {

// An open TEM file with the state that header reading keeps between records: the line
// buffer (last physical record, normalised) and the continuation flag, one pair for
// GETHEADERLINE and one for GETHEADERLINETIMES.
// Buffer size of the files the converter reads as streams: big enough for few reads, small
// enough not to count beside the tables.
inline constexpr std::size_t STREAM_CHUNK = std::size_t(256) << 10;

// The records come from a record source or, for a file read once from its start to its
// end, from a stream (the file is then never held whole).
struct TemFileChannel {
    common::fio::RecordSource src;
    std::optional<common::fio::StreamRecordReader> stream;
    std::string lineBuffer;
    bool continuation = false;
    std::string lineBufferTimes;
    bool continuationTimes = false;

    TemFileChannel() = default;
    explicit TemFileChannel(common::fio::RecordSource s) : src(std::move(s)) {}
    explicit TemFileChannel(common::fio::StreamRecordReader s) : stream(std::move(s)) {}

    common::fio::Status read(std::string& record) { return stream ? stream->read(record) : src.read(record); }
};

// Reads one logical header record into REC: TAB -> blank, comma -> underscore (counted in
// commaCount over every physical record), runs of blanks -> one, upper case; a record with
// "&" anywhere continues on the next one and each "&" becomes a blank in the joined record.
// Stops the run when a record cannot be read.
void GETHEADERLINE(common::IoContext& ctx, TemFileChannel& ch, const std::string& fileName,
                   std::string& REC, int& commaCount);

// Variant for a times record (no caller): commas -> blanks, the values separated by commas,
// the record must give its times in (MS); STARTENDYN is set when it holds TIMESSTART/TIMESEND.
void GETHEADERLINETIMES(common::IoContext& ctx, TemFileChannel& ch, const std::string& fileName,
                        std::string& REC, bool& STARTENDYN);

// Splits the keyword/value record (left-adjusted) into the 2 x N table TEMVALS: one delimiter,
// ":" or "=", for the whole record; pairs in record order, blank columns at the end.
void GETHEADERVALUES(common::IoContext& ctx, const std::string& fileName, const std::string& REC,
                     common::Array2<std::string>& TEMVALS);

}  // namespace pelgrin::tem_file
