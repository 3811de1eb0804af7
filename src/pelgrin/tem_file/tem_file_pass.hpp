#pragma once
// Opening a TEM survey file: its header, a check of the data records of the first survey
// line, and the number of data records of each receiver component.
#include <string>

#include "common/arrays.hpp"
#include "common/fortran_io/fio.hpp"
#include "common/io_context.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::tem_file {

// Reads the header of the named file (GETTEMHEADER), stops on unknown units, then passes over
// the data section: line records ("LINE" in the first 20 characters) and comment records ("/"
// or "\" there) are skipped, data records of the first survey line are checked, and data
// records are counted per component (CMP = "XYZ", or "UVA" in a downhole survey). The file is
// closed on return. MULTILINE is true when the header's LINE value is MULTI or MULTIPLE;
// NCOLNAMES is the number of column names. (The driver names them MULTILINE_YN and
// NCOLUMNHEADERS.)
void GETSIZEANDHEADER(common::IoContext& ctx, ReaderState& st, const std::string& fileName,
                      bool& MULTILINE, int& NCOLNAMES, common::Array1<int>& NROWS, std::string& CMP,
                      bool& UTEM, int& CHA, int& CHB, int& NRCOLHEADERS, std::string& DATATYPE,
                      double& largestRxArea);

// Returns when the record is blank or its first word reads as a number; stops otherwise.
void CHECKDATARECORD(common::IoContext& ctx, const std::string& record, const std::string& fileName);

// Moves an open file past the header layout the driver writes into its working file: the
// title, the keyword/value record with its "&" continuation records, three single records.
// count is the number of records read.
void SKIPHEADER(common::IoContext& ctx, common::fio::RecordSource& src, int& count);
void SKIPHEADER(common::IoContext& ctx, common::fio::StreamRecordReader& src, int& count);

}  // namespace pelgrin::tem_file
